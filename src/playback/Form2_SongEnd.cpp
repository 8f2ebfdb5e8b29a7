// The end of a song (completeness test, cache copy, buffer underrun, the next
// queued song), the busy poll and the idle watchdog.
#include "core/Config.h"
#include "core/Folders.h"
#include "mainwindow/Form1.h"
#include "core/Shared.h"
#include "core/modIniEdit.h"
#include "core/modTeminateProcess.h"
#include "platform/DoEvents.h"
#include "platform/MessageBox.h"
#include "platform/Animation.h"
#include "platform/MoviePlayer.h"
#include "playback/Downloader.h"
#include "playback/SongNames.h"
#include "player/Form2.h"

#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QListWidget>
#include <QSaveFile>
#include <QTimer>
#include <algorithm>

namespace {

constexpr int kIdleTicksForRandom = 5;
// The idle count stops here; it never wraps round into a new call of PlayRandom.
constexpr int kIdleTicksCap = 32767;
// BufferMB is stored as a 16-bit setting.
constexpr int kLargestBufferMB = 32767;

// The file of the song that plays or just ended, by the current mode.
QString NormalDownloadPath() {
    const QString name = PlayFiles.value(songnames::PlaySlot(PlayIndex));
    return name.isEmpty() ? QString() : SaveFolder + QLatin1Char('/') + name;
}

QString RandomDownloadPath() {
    return SaveFolder + QLatin1Char('/') + songnames::RandomFileName(RandomCount);
}

// A missing file (or no file at all) counts as length 0.
qint64 FileLength(const QString& path) {
    if (path.isEmpty()) return 0;
    const QFileInfo file(path);
    return file.isFile() ? file.size() : 0;
}

// Complete when the length stays unchanged for about 1 s and then about 3 s.
bool KeepsItsLength(const QString& path) {
    qint64 a = FileLength(path);
    WaitWithEvents(10, 100, PauseIn::EachRoundStart);
    if (FileLength(path) != a) return false;
    a = FileLength(path);
    WaitWithEvents(30, 100, PauseIn::EachRoundStart);
    return FileLength(path) == a;
}

// Copies through a temporary file in the cache folder that is renamed over the
// cache name only when every byte has been written, so a full disk or a
// failing read never leaves a cut-short video that later plays as a whole song.
bool CopyIntoCache(const QString& source, const QString& target) {
    QFile in(source);
    if (!in.open(QIODevice::ReadOnly)) return false;
    QSaveFile out(target);
    if (!out.open(QIODevice::WriteOnly)) return false;
    QByteArray buffer;
    for (;;) {
        buffer = in.read(1 << 20);
        if (buffer.isEmpty()) break;
        if (out.write(buffer) != buffer.size()) {
            out.cancelWriting();
            break;
        }
    }
    if (in.error() != QFileDevice::NoError) out.cancelWriting();
    return out.commit();
}

}  // namespace

bool Form2::IsDownloadComplete() {
    return KeepsItsLength(NormalDownloadPath());
}

bool Form2::IsRandomDownloadComplete() {
    return KeepsItsLength(RandomDownloadPath());
}

void Form2::MoviePlayer1_PlayEnd() {
    PlayBusy = 0;
    Animation1->hide();
    // The song that ended no longer waits in the next-song box: a hit or
    // Play/Skip during the test and the message below starts the chosen song,
    // not this one again. (A start under way shows its own song there.)
    if (!m_Form1->StartInProgress()) m_Form1->Text2->clear();

    // The song that ended, taken before the test's waits: a hit chosen during
    // them starts a new song (new PlayIndex, a file still growing), which must
    // not be tested or copied in place of this one.
    const bool randomSong = RandomPlaying;
    const int endedStart = PlayIndex;
    const int endedRandomRun = RandomCount;
    const QString endedName = PlayFiles.value(songnames::PlaySlot(PlayIndex));
    const QString endedPath = randomSong ? RandomDownloadPath() : NormalDownloadPath();
    const bool played = MoviePlayer1->FilePlayed();
    const bool complete = randomSong ? IsRandomDownloadComplete() : IsDownloadComplete();

    if (complete) {
        // Only a download that the downloader finished whole is kept: a file
        // that merely stopped growing (cut short, or its downloader ended), or
        // one the player could not play, would otherwise be replayed from the
        // cache as a whole song for good.
        if (!randomSong && played && !endedName.isEmpty() && CacheSwitchedOn() &&
            !QFileInfo::exists(CacheFolder() + QLatin1Char('/') + endedName) && QFileInfo(endedPath).isFile() &&
            downloader::FinishedWell(endedPath)) {
            // A failing copy is not reported; the song is simply not cached.
            CopyIntoCache(endedPath, CacheFolder() + QLatin1Char('/') + songnames::CacheFileName(endedName));
        }
    } else {
        // The ended song's downloader, unless a download started meanwhile
        // (a chosen song, a random run) has replaced it with its own.
        if (downloader::LastTarget() == endedPath) TerminateProcessByTitle(DownloaderProcessTitle());
        const int raised = std::min(BufferMB + 1, kLargestBufferMB);
        platform::MsgInformation(QStringLiteral("再生中にバッファが不足したため再生が中断されました。\r\n"
                                                "バッファ量を") +
                                     QString::number(raised) + QStringLiteral("MBに増加します。"),
                                 this);
        // BufferMB as it is now: the settings dialog may have changed it meanwhile.
        BufferMB = std::min(BufferMB + 1, kLargestBufferMB);
        WriteIni(QStringLiteral("Download"), QStringLiteral("Buffer"), QString::number(BufferMB));
    }

    // A song chosen during the test or the message that plays or buffers now
    // has the queue and the box. One whose start came to nothing (no download
    // link, no page) leaves them to this end, which goes on with the queue as
    // it finds it.
    const bool startedMeanwhile = PlayIndex != endedStart || RandomCount != endedRandomRun;
    if (!(startedMeanwhile && (PlayBusy == 1 || Buffering))) {
        if (m_Form1->List2->count() == 0) {
            m_Form1->Text2->clear();
        } else {
            m_Form1->TakeQueueHead();
            m_Form1->Command1_Click();
        }
    }

    if (!Timer1->isActive()) Timer1->start();
    if (!RandomPlaying && PlayBusy == 0 && !Buffering && !timMessage->isActive()) timMessage->start();
}

void Form2::MoviePlayer1_Status() {
    PlayBusy = 1;
}

void Form2::Timer4_Timer() {
    PlayBusy = MoviePlayer1->PlayProgress() != 0 ? 1 : 0;
}

void Form2::Timer1_Timer() {
    // A start or random run under way is not idle, even where it leaves
    // PlayBusy and Buffering clear (a page fetch, random play's first attempt).
    if (PlayBusy != 0 || Buffering || m_Form1->StartInProgress())
        m_IdleTicks = 0;
    else if (m_IdleTicks < kIdleTicksCap)
        ++m_IdleTicks;
    if (m_IdleTicks == kIdleTicksForRandom && m_Form1->List2->count() == 0) {
        m_IdleTicks = 0;
        m_Form1->PlayRandom();
    }
}
