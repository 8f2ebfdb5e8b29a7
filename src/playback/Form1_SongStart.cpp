// The song start: CurrentCode becomes a playing video, from the cache at once
// or through the streaming page, the downloader and a buffering wait.
//
// The start waits with events running, so a newer start can run inside an
// older one's wait. PlaySuperseded hands over between them: every run clears
// it on entry and sets it when it completes; a run that finds it set after a
// wait clears it and ends without touching anything. Everything a run needs
// later (its file name, its link, its number) is kept as its own value, and the
// shared state is read afresh after every wait.
#include "core/Config.h"
#include "core/Folders.h"
#include "mainwindow/Form1.h"
#include "core/Shared.h"
#include "platform/MoviePlayer.h"
#include "playback/DownloadWait.h"
#include "playback/Downloader.h"
#include "playback/ProgressText.h"
#include "playback/RunCount.h"
#include "playback/SongNames.h"
#include "playback/StreamingPage.h"
#include "player/Form2.h"
#include "search/FetchServicePage.h"

#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QTimer>
#include <climits>

namespace {

// After a wait: has a newer start completed meanwhile? Then this run yields.
bool TakenOver() {
    if (!PlaySuperseded) return false;
    PlaySuperseded = false;
    return true;
}

bool IsCached(const QString& name) {
    return CacheSwitchedOn() && QFileInfo(CacheFolder() + QLatin1Char('/') + name).isFile();
}

void SetPlayFile(int playIndex, const QString& name) {
    const int slot = songnames::PlaySlot(playIndex);
    if (PlayFiles.size() <= slot) PlayFiles.resize(kPlayFilesMax + 1);
    PlayFiles[slot] = name;
}

// The file to the player, unshifted, at the normal volume. The end of the
// song tests PlayFiles(PlayIndex), so that names the file that now plays even
// when a newer start that came to nothing has raised PlayIndex meanwhile.
void HandOver(Form2* player, const QString& path, const QString& name) {
    platform::MoviePlayer* movie = player->MoviePlayer1;
    movie->setFileName(path);
    movie->SetKey(0);
    Pitch = 0;
    movie->setVolume(qRound(PlayVolume));
    movie->Play();
    player->timMessage->stop();
    Buffering = false;
    PlayBusy = 1;
    SetPlayFile(PlayIndex, name);
}

void EndSteps(Form2* player) {
    downloadwait::ClearMessage(player);
    Buffering = false;
    PlaySuperseded = true;
}

}  // namespace

using namespace downloadwait;

void Form1::AdoptPlayerWindow(std::unique_ptr<Form2> player) {
    m_Form2 = std::move(player);
}

void Form1::Command1_Click() {
    Form2* player = form2();
    if (!player) return;
    const RunCount running(m_SongStartsRunning);

    PlaySuperseded = false;
    PlayBusy = 1;
    player->timMessage->stop();
    player->timMessage2->stop();

    // PlayFiles has 5000 slots; past them the slots are used again (PlaySlot),
    // while the running number itself keeps the download names unique.
    PlayIndex = PlayIndex < INT_MAX ? PlayIndex + 1 : 1;
    const int runIndex = PlayIndex;
    const QString url = songnames::RequestUrl(ServiceBaseUrl(), MemberPath, CurrentCode);
    QString name = songnames::DownloadFileName(url);
    SetPlayFile(runIndex, name);

    if (SaveFolder.isEmpty()) {
        // No save folder settled: nothing can be downloaded or found in the cache.
        PlayBusy = 0;
        return;
    }

    QString link;
    if (!IsCached(name)) {
        const std::optional<QString> page = FetchServicePage(Inet4, url, TakenOver, TimeoutRule::SendOnceMore);
        if (!page) return;  // a newer start completed during the wait, or took the transfer over
        if (TakenOver()) return;
        link = streamingpage::DownloadLink(*page, DownloadLinkPrefix());
        if (link.isEmpty()) {
            PlayBusy = 0;
            Text2->clear();
            return;
        }
        EndDownloaderAndPause();
    }

    if (IsCached(name)) {
        ShowVideo(player);
        HandOver(player, CacheFolder() + QLatin1Char('/') + name, name);
        PlaySuperseded = true;
        return;
    }
    if (link.isEmpty()) {
        // The cached copy went away between the two looks (no wait lies between
        // them, so only another program can do that): nothing to play.
        PlayBusy = 0;
        return;
    }

    if (QFileInfo::exists(SaveFolder + QLatin1Char('/') + name)) {
        name = songnames::UniqueFileName(name, runIndex);
        SetPlayFile(runIndex, name);
    }
    const QString target = SaveFolder + QLatin1Char('/') + name;
    // Two attempts on the same link and file: the retry's downloader resumes the
    // partial file, and the poll's lengths carry over. A downloader that cannot
    // start is not reported: the file does not grow and the stall rule acts.
    Poll poll;
    for (const QString& caption : {QStringLiteral("接続しています"), QStringLiteral("接続失敗・リトライ中")}) {
        if (poll.stalls == kStallPolls) EndDownloaderAndPause();
        downloader::Start(link, target);
        ShowConnecting(player, caption);
        Buffering = true;
        if (!ConnectWait(TakenOver)) return;
        if (!BufferLoop(player, target, poll, progresstext::Buffering, TakenOver)) return;
        if (poll.stalls == kStallPolls && PlayBusy == 1) return;  // something plays: leave it be
        ShowVideo(player);
        if (poll.stalls < kStallPolls) {
            HandOver(player, target, name);
            EndSteps(player);
            return;
        }
    }

    // Given up.
    EndDownloaderAndPause();
    Buffering = false;
    PlayBusy = 0;
    if (List2->count() > 0) {
        Text2->clear();
        Label6_Click();
    }
    EndSteps(player);
}
