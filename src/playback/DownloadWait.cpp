#include "playback/DownloadWait.h"

#include "core/Config.h"
#include "core/Shared.h"
#include "core/modTeminateProcess.h"
#include "platform/DoEvents.h"
#include "platform/Animation.h"
#include "platform/MoviePlayer.h"
#include "platform/PlayerEngine.h"
#include "playback/Downloader.h"
#include "playback/ProgressText.h"
#include "player/Form2.h"

#include <QFileInfo>
#include <QLabel>

namespace downloadwait {

void EndDownloaderAndPause() {
    TerminateProcessByTitle(DownloaderProcessTitle());
    SleepMs(1000);
}

void ShowConnecting(Form2* player, const QString& text) {
    player->MoviePlayer1->hide();
    QLabel* label = player->Label2;
    label->move(player->Animation1->x() + player->Animation1->width(), player->height() / 2 - label->height() / 2);
    label->show();
    label->setText(text);
    player->Animation1->show();
}

void ClearMessage(Form2* player) {
    if (!player->Label2->text().isEmpty()) player->Label2->clear();
}

void ShowVideo(Form2* player) {
    ClearMessage(player);
    player->Animation1->hide();
    player->MoviePlayer1->show();
}

bool ConnectWait(const GivenUp& givenUp) {
    return WaitWithEvents(50, 10, PauseIn::EachRoundEnd, givenUp);
}

bool BufferLoop(Form2* player, const QString& target, Poll& poll, const Caption& text, const GivenUp& givenUp) {
    poll.stalls = 0;
    for (;;) {
        if (poll.stalls == kStallPolls) return true;
        ++poll.stalls;
        const QFileInfo file(target);
        if (file.isFile()) poll.length = file.size();
        // The buffer size is read at every poll: the settings dialog may change it.
        const int bufferMB = BufferMB;
        player->Label2->setText(text(progresstext::Percent(poll.length, bufferMB)));
        if (progresstext::BufferFilled(poll.length, bufferMB)) return true;
        // A whole video smaller than the buffer plays as it is: it would never
        // fill it. A file the player cannot play (a page served in place of
        // the video) is no song: it counts as a download that got nothing.
        if (downloader::Ended(target)) {
            if (!platform::PlayerEngine::CanPlay(target)) poll.stalls = kStallPolls;
            return true;
        }
        if (poll.length > poll.before) poll.stalls = 0;
        poll.before = poll.length;
        SleepMs(200);
        DoEvents();
        if (givenUp()) return false;
    }
}

}  // namespace downloadwait
