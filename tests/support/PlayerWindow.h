#pragma once
// A main window with its player window made and shown, without the whole
// start-up (no settings dialogs, no login).
class Form1;
class Form2;

// Makes the player window, runs its load, shows it and hands it to `main`.
Form2* AttachPlayerWindow(Form1& main);
