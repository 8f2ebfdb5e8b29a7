#include "mainwindow/Form1.h"

// The remote-control server arrives with its own work; until then nothing listens.
void Form1::InitWebServer() {}
