// Random background play: while nothing is played or queued, a song drawn from
// the service's ranking plays at a volume of its own. One call plays one song.
//
// The run waits with events running; choosing a hit or Play/Skip sets
// SkipRequest meanwhile, and the run then ends at its next test without
// touching anything, so whatever the user's choice started stays as it is.
// From the choice on, the run no longer counts as random play in effect nor as
// a start under way (a second choice and the end of the chosen song treat it
// as gone), even while a resend's wait keeps it on the stack.
#include "core/Config.h"
#include "core/Shared.h"
#include "core/Volume.h"
#include "core/modIniEdit.h"
#include "mainwindow/Form1.h"
#include "platform/MoviePlayer.h"
#include "playback/DownloadWait.h"
#include "playback/Downloader.h"
#include "playback/ProgressText.h"
#include "playback/Ranking.h"
#include "playback/RunCount.h"
#include "playback/SongNames.h"
#include "playback/StreamingPage.h"
#include "player/Form2.h"
#include "player/Slider.h"
#include "search/FetchServicePage.h"

#include <QLabel>
#include <QLineEdit>
#include <QRandomGenerator>
#include <QTimer>
#include <climits>

using namespace downloadwait;

namespace {

// After a wait: has the user chosen a song meanwhile? Then the run gives way.
bool Skipped() {
    if (!SkipRequest) return false;
    SkipRequest = false;
    return true;
}

// The random song to the player at the random-play volume; the key stays as it is.
void HandOver(Form2* player, const QString& path) {
    platform::MoviePlayer* movie = player->MoviePlayer1;
    movie->setFileName(path);
    movie->Play();
    Buffering = false;
    PlayBusy = 1;
    QString stored = ReadIni(QStringLiteral("Randomplay"), QStringLiteral("Volume"));
    if (stored.isEmpty()) {
        stored = QString::number(volume::kDefaultRandom);
        WriteIni(QStringLiteral("Randomplay"), QStringLiteral("Volume"), stored);
    }
    // A stored text that is no whole number 0..100 plays at the default (and stays as it is).
    RandomVolume = volume::Scaled(volume::FromSetting(stored, volume::kDefaultRandom));
    movie->setVolume(RandomVolume);
}

}  // namespace

bool Form1::LoadRanking() {
    const std::optional<QString> page = FetchServicePage(
        Inet5, ServiceBaseUrl() + MemberPath + QStringLiteral("/ranking.php"), Skipped, TimeoutRule::SendOnceMore);
    if (!page) return true;
    const QStringList pool = ranking::PoolFromPage(*page);
    for (int i = 0; i < pool.size(); ++i) m_RandomList[i + 1] = pool[i];
    // A choice made in the wait after a resend, which does not look at the
    // flag, still ends the run; the pool is kept for the next one.
    return Skipped();
}

void Form1::PlayRandom() {
    const RunCount running(m_RandomRunsRunning);
    Form2* player = form2();
    SkipRequest = false;
    if (ReadIni(QStringLiteral("Randomplay"), QStringLiteral("Active")) != QLatin1String("1")) return;
    // Without a settled save folder there is nowhere to download to.
    if (!player || SaveFolder.isEmpty()) return;
    if (m_RandomList[1].isEmpty() && LoadRanking()) return;

    PlayBusy = 1;
    player->timMessage->stop();
    player->timMessage2->stop();
    RandomPlaying = true;
    Slider1->hide();  // uncovers "ランダム再生中" beneath it
    RandomCount = RandomCount < INT_MAX ? RandomCount + 1 : 1;
    const QString target = SaveFolder + QLatin1Char('/') + songnames::RandomFileName(RandomCount);

    const int n = ranking::PoolSize(m_RandomList);
    const QString entry = m_RandomList[ranking::DrawIndex(n, QRandomGenerator::global()->generateDouble())];
    const std::optional<QString> page = FetchServicePage(
        Inet5, songnames::RequestUrl(ServiceBaseUrl(), MemberPath, entry), Skipped, TimeoutRule::SendOnceMore);
    // Also after a resend's wait, which does not look at the flag: the song a
    // choice started meanwhile keeps its downloader and its picture.
    if (!page || Skipped()) return;
    const QString link = streamingpage::DownloadLink(*page, DownloadLinkPrefix());
    if (link.isEmpty()) {
        PlayBusy = 0;
        Text2->clear();
        return;
    }

    // Two attempts on the same link and file; the retry's downloader resumes
    // the partial file and the poll's lengths carry over. Only the retry counts
    // as buffering. A downloader that cannot start is not reported: the file
    // does not grow and the stall rule acts.
    //
    // Whatever way the run ends, the retry's buffering ends with it, unless a
    // choice made meanwhile has taken it over (see LeaveRandomPlay).
    struct RetryEnds {
        bool& retrying;
        ~RetryEnds() {
            if (retrying) Buffering = false;
            retrying = false;
        }
    } retryEnds{m_RandomRetrying};
    Poll poll;
    for (const QString& caption : {QStringLiteral("接続しています"), QStringLiteral("接続失敗・リトライ中")}) {
        EndDownloaderAndPause();
        downloader::Start(link, target);
        ShowConnecting(player, caption);
        if (poll.stalls == kStallPolls) {
            Buffering = true;
            m_RandomRetrying = true;
        }
        if (!ConnectWait(Skipped)) return;
        if (!BufferLoop(player, target, poll, progresstext::Random, Skipped)) return;
        ShowVideo(player);
        if (poll.stalls < kStallPolls) {
            HandOver(player, target);
            return;
        }
    }

    // Given up.
    EndDownloaderAndPause();
    PlayBusy = 0;
}
