// Key control: the key lives in Pitch, every change goes to the player at once
// and shows on the key display button for a moment.
#include "mainwindow/Form1.h"
#include "core/Shared.h"
#include "platform/MoviePlayer.h"
#include "player/Form2.h"

#include <QPushButton>
#include <QTimer>
#include <algorithm>

namespace {
void ShowKeyPicture(QPushButton* button, const QPixmap& picture) {
    button->setIcon(picture);
    button->setIconSize(picture.size());
}
}  // namespace

void Form2::PitchDown() {
    SetPitch(std::max(Pitch - 1, -12));
}

void Form2::PitchUp() {
    SetPitch(std::min(Pitch + 1, 12));
}

void Form2::PitchZero() {
    SetPitch(0);
}

// Also when the value did not change, so the player always has the current key.
void Form2::SetPitch(int semitones) {
    Pitch = semitones;
    ShowKeyPicture(Command1[1], Image1[Pitch + 12]);
    Timer3->start();
    MoviePlayer1->SetKey(Pitch);
}

void Form2::Command1_Click(int Index) {
    if (Index == 0)
        PitchDown();
    else if (Index == 2)
        PitchUp();
    else
        PitchZero();
}

void Form2::Timer3_Timer() {
    Timer3->stop();
    ShowKeyPicture(Command1[1], Image1[25]);
}

void Form1::Label8_Click() {
    form2()->PitchDown();
}

void Form1::Label2_Click() {
    form2()->PitchZero();
}

void Form1::Label3_Click() {
    form2()->PitchUp();
}
