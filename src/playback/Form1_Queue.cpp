#include "core/Form1.h"

void Form1::List1_Click() {}
void Form1::Label6_Click() {}
void Form1::List2_MouseUp(int) {}
void Form1::MDelete_Click() {}
