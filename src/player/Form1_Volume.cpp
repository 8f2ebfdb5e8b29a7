// The main window's volume panel: the volume button opens and closes it; the
// slider sets the normal-play volume at once and stores it; the mute button
// silences the player and, pressed again, restores the stored volume of the
// present mode.
#include "core/Shared.h"
#include "core/Volume.h"
#include "core/modIniEdit.h"
#include "mainwindow/Form1.h"
#include "platform/MoviePlayer.h"
#include "player/Form2.h"
#include "player/Pictures.h"
#include "player/Slider.h"

#include <QPushButton>

void Form1::SetPlayerVolume(int hundredthsDb) {
    if (Form2* player = form2()) player->MoviePlayer1->setVolume(hundredthsDb);
}

void Form1::cmdAudio_Click() {
    if (!Picture1->isHidden()) {
        Picture1->hide();
        return;
    }
    // The thumb shows what the player plays at (0 after muting), without a
    // change event: neither PlayVolume nor the settings file change.
    if (Form2* player = form2()) Slider1->setValue(volume::FromPlayer(player->MoviePlayer1->Volume()));
    Picture1->show();
}

void Form1::Slider1_Change() {
    // Random play has its own volume, set in the settings dialog.
    if (RandomPlaying) return;
    const int value = Slider1->Value();
    PlayVolume = static_cast<float>(volume::Scaled(value));
    SetPlayerVolume(volume::Scaled(value));
    WriteIni(QStringLiteral("Play"), QStringLiteral("Volume"), QString::number(value));
}

void Form1::cmdMute_Click() {
    if (!m_Muted) {
        m_Muted = true;
        cmdMute->setIcon(SpeakerPicture(true));
        SetPlayerVolume(volume::Scaled(0));
        return;
    }
    m_Muted = false;
    cmdMute->setIcon(SpeakerPicture(false));
    // A stored volume that is not a whole number 0..100 (a hand-edited file)
    // gives the mode's default; it is not written back.
    if (RandomPlaying) {
        RandomVolume = volume::Scaled(volume::FromSetting(ReadIni(QStringLiteral("Randomplay"), QStringLiteral("Volume")),
                                                          volume::kDefaultRandom));
        SetPlayerVolume(RandomVolume);
    } else {
        const int scaled = volume::Scaled(
            volume::FromSetting(ReadIni(QStringLiteral("Play"), QStringLiteral("Volume")), volume::kDefaultPlay));
        PlayVolume = static_cast<float>(scaled);
        SetPlayerVolume(scaled);
    }
}
