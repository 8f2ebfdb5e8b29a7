#include "player/Form2.h"

void Form2::MoviePlayer1_PlayEnd() {}
void Form2::MoviePlayer1_Status() {}
void Form2::Timer4_Timer() {}
void Form2::Timer1_Timer() {}
bool Form2::IsDownloadComplete() { return true; }
bool Form2::IsRandomDownloadComplete() { return true; }
