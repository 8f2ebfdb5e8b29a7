#pragma once
// The two windows of a test, without the whole start-up (no settings dialogs,
// no login), and what tests read off them.
#include <QString>
#include <QStringList>
#include <memory>

class Form1;
class Form2;
class QListWidget;
class TestEnv;

// Makes the player window, runs its load, shows it and hands it to `main`.
Form2* AttachPlayerWindow(Form1& main);

// A main window in `main` (shown too when `showMain`) with its player window
// attached; the player window, once it is on the screen, else null.
Form2* MakeWindows(std::unique_ptr<Form1>& main, bool showMain);

// SaveFolder settled under the test's home, its cache folder made; false when
// the folders could not be made.
bool SettleSaveFolder(const TestEnv& env);

// The lines of a list box, in order.
QStringList Lines(const QListWidget* list);
