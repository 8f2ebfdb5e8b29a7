// Playback timings on the real windows, real libmpv and a real clip:
//
//  1. choosing a hit whose song is in the cache -> the player reports that
//     playback has started (its Status event, raised when the first frame
//     and sound are under way);
//  2. PitchUp -> the shifted tone comes out (sound goes to a WAV file through
//     ao=pcm; the file is watched as it grows, and the time is taken when the
//     first 50 ms of the higher tone has been written: the shortest stretch
//     that tells 466 Hz from 440 Hz reliably).
//
// Each is repeated and reported as the median, with the minimum and maximum.
// Run under Xvfb: xvfb-run -a bench_playback [runs]
#include "mainwindow/Form1.h"
#include "core/Shared.h"
#include "core/modIniEdit.h"
#include "platform/MoviePlayer.h"
#include "player/Form2.h"
#include "support/PlayerWindow.h"
#include "support/TestEnv.h"
#include "support/TestMedia.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QListWidget>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <vector>

namespace {

constexpr int kToneHz = 440;
const QString kLink = QStringLiteral("streaming.php?code=100001&amp;type=B0000");
const QString kName = QStringLiteral("code=100001type=B0000.wmv");

struct Stats {
    double median = 0, min = 0, max = 0;
    int runs = 0;
};

Stats Summarise(std::vector<double> values) {
    Stats s;
    if (values.empty()) return s;
    std::sort(values.begin(), values.end());
    s.runs = int(values.size());
    s.min = values.front();
    s.max = values.back();
    const size_t n = values.size();
    s.median = n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2.0;
    return s;
}

void Report(const char* what, const Stats& s, double aimMs) {
    std::printf("%-44s median %7.1f ms   min %7.1f   max %7.1f   runs %d   (aim <= %.0f ms)\n", what, s.median, s.min,
                s.max, s.runs, aimMs);
    std::fflush(stdout);
}

// Waits with events running until `done` or the time is up.
template <typename Done>
bool WaitFor(Done done, int timeoutMs) {
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() > timeoutMs) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
    }
    return true;
}

struct Windows {
    std::unique_ptr<Form1> main;
    Form2* player = nullptr;

    explicit Windows(const QString& saveFolder) {
        main = std::make_unique<Form1>();
        player = AttachPlayerWindow(*main);
        SaveFolder = saveFolder;
        main->List1->addItem(QStringLiteral("あおい空 [桜井ミホ]"));
        ResultCodes[0] = kLink;
    }
    void idle() {
        player->MoviePlayer1->Stop();
        PlayBusy = 0;
        Buffering = false;
        main->Text2->clear();
        WaitFor([] { return false; }, 150);
    }
};

// 1. A cached song: the hit is chosen, the player reports playback.
Stats CachedStart(const QString& saveFolder, int runs) {
    qputenv("VELMORA_MPV_OPTIONS", "ao=null");
    Windows w(saveFolder);
    bool started = false;
    QObject::connect(w.player->MoviePlayer1, &platform::MoviePlayer::Status, w.player, [&] { started = true; });
    std::vector<double> times;
    for (int run = 0; run < runs + 1; ++run) {
        w.idle();
        w.main->List1->setCurrentRow(0);
        started = false;
        QElapsedTimer clock;
        clock.start();
        w.main->List1_Click();
        if (!WaitFor([&] { return started; }, 10000)) {
            std::fprintf(stderr, "run %d: playback never started\n", run);
            continue;
        }
        const double ms = double(clock.nsecsElapsed()) / 1e6;
        if (run > 0) times.push_back(ms);  // the first run warms libmpv up
    }
    w.idle();
    return Summarise(times);
}

// Byte offset of the first sample of a WAV file's "data" chunk, or -1.
qint64 DataOffset(const QByteArray& bytes) {
    qint64 at = 12;
    while (at + 8 <= bytes.size()) {
        const QByteArray id = bytes.mid(at, 4);
        const quint32 size = quint32(uchar(bytes[at + 4])) | quint32(uchar(bytes[at + 5])) << 8 |
                             quint32(uchar(bytes[at + 6])) << 16 | quint32(uchar(bytes[at + 7])) << 24;
        if (id == "data") return at + 8;
        at += 8 + size + (size & 1);
    }
    return -1;
}

// 2. PitchUp while a 440 Hz tone plays: time until 466 Hz has been written.
Stats KeyShift(const QString& saveFolder, const QString& outFolder, int runs) {
    const double shifted = kToneHz * std::pow(2.0, 1.0 / 12.0);
    std::vector<double> times;
    for (int run = 0; run < runs + 1; ++run) {
        const QString wav = outFolder + QStringLiteral("/key%1.wav").arg(run);
        qputenv("VELMORA_MPV_OPTIONS",
                QStringLiteral("ao=pcm,ao-pcm-file=%1,ao-pcm-waveheader=yes").arg(wav).toUtf8());
        Windows w(saveFolder);
        w.main->List1->setCurrentRow(0);
        w.main->List1_Click();
        // ao=pcm writes about 1.5 s of sound at once when a file starts and
        // then keeps pace with playback; the key changes once that pace holds.
        WaitFor([] { return false; }, 4000);

        struct Seen {
            double ms;
            qint64 size;
        };
        std::vector<Seen> seen;
        QElapsedTimer clock;
        clock.start();
        w.player->PitchUp();
        seen.push_back({double(clock.nsecsElapsed()) / 1e6, QFileInfo(wav).size()});
        while (clock.elapsed() < 1500) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
            const qint64 size = QFileInfo(wav).size();
            if (size != seen.back().size) seen.push_back({double(clock.nsecsElapsed()) / 1e6, size});
        }
        w.idle();
        w.main.reset();  // closes the WAV file

        QFile file(wav);
        if (!file.open(QIODevice::ReadOnly)) continue;
        const QByteArray bytes = file.readAll();
        const testmedia::Wav sound = testmedia::ParseWav(bytes);
        const qint64 data = DataOffset(bytes);
        if (!sound.ok || data < 0 || sound.samples.empty()) continue;
        const qint64 frameBytes = (bytes.size() - data) / qint64(sound.samples.size());
        // Where the written sound stood when the key changed; then the first
        // window from there on that sounds at the shifted pitch.
        const size_t from = size_t(std::max<qint64>(0, (seen.front().size - data) / std::max<qint64>(1, frameBytes)));
        const size_t window = size_t(sound.sampleRate / 20);  // 50 ms
        const size_t step = size_t(sound.sampleRate / 400);   // 2.5 ms
        qint64 shiftEnd = -1;
        for (size_t at = from; at + window <= sound.samples.size(); at += step) {
            const double f = testmedia::DominantFrequency(sound.samples, sound.sampleRate, at, window, 200, 1000);
            if (std::abs(f - shifted) < 6.0) {
                shiftEnd = data + qint64(at + window) * frameBytes;
                break;
            }
        }
        if (shiftEnd < 0) {
            std::fprintf(stderr, "run %d: the shifted tone never appeared\n", run);
            continue;
        }
        double ms = -1;
        for (const Seen& s : seen)
            if (s.size >= shiftEnd) {
                ms = s.ms;
                break;
            }
        if (ms < 0) continue;
        if (qEnvironmentVariableIsSet("BENCH_DETAIL")) {
            const double written = double(seen.back().size - seen.front().size) / double(frameBytes) / sound.sampleRate;
            std::fprintf(stderr, "run %d: %.1f ms; detected by the end of %.1f ms of sound after the change; %.2f s of sound written in %.2f s\n", run, ms,
                         1000.0 * double((shiftEnd - data) / frameBytes - qint64(from)) / sound.sampleRate,
                         written, (seen.back().ms - seen.front().ms) / 1000.0);
        }
        if (run > 0) times.push_back(ms);
    }
    return Summarise(times);
}

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    setlocale(LC_NUMERIC, "C");
    const int runs = argc > 1 ? std::max(1, QString::fromLocal8Bit(argv[1]).toInt()) : 15;

    TestEnv env;
    ResetSharedState();
    QTemporaryDir out;
    const QString save = env.home() + QStringLiteral("/video");
    QDir().mkpath(save + QStringLiteral("/complete"));
    const QString clip = testmedia::ToneVideo(30.0, kToneHz);
    if (clip.isEmpty() || !QFile::copy(clip, save + QStringLiteral("/complete/") + kName)) {
        std::fprintf(stderr, "no test clip\n");
        return 1;
    }
    WriteIni(QStringLiteral("Download"), QStringLiteral("UseCache"), QStringLiteral("1"));

    Report("cached hit chosen -> playback started", CachedStart(save, runs), 150);
    Report("PitchUp -> shifted sound written", KeyShift(save, out.path(), runs), 100);
    return 0;
}
