#include "core/Form1.h"

#include <QPushButton>

// The kana panel arrives with the search work; for now only the search key.
void Form1::BuildKanaPanel() {
    Command18 = new QPushButton(QStringLiteral("検索"), Frame1);
    connect(Command18, &QPushButton::clicked, this, [this] { Command18_Click(0); });
}
void Form1::KanaColumn_Click(int, int) {}
void Form1::Command14_Click(int) {}
void Form1::Label7_Click() {}
void Form1::Text1_Change() {}
void Form1::Text1_GotFocus() {}
void Form1::Text1_LostFocus() {}
