#include "mainwindow/Form1.h"

// Random background play arrives with its own work; until then idle stays quiet.
void Form1::PlayRandom() {}
