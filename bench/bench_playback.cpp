// Playback timings on the real windows, real libmpv and a real clip:
//
//  1. choosing a hit whose song is in the cache -> the player reports that
//     playback has started (its Status event, raised when the first frame
//     and sound are under way); against it, in the same run, libmpv alone on
//     the same clip: a handle of its own with the program's options, drawing
//     through the render API into an offscreen OpenGL surface, from loadfile
//     to playback-restart. Runs alternate between the two, so a busy machine
//     slows both alike;
//  2. PitchUp -> the shifted tone comes out (sound goes to a WAV file through
//     ao=pcm; the file is watched as it grows, and the time is taken when the
//     first 50 ms of the higher tone has been written: the shortest stretch
//     that tells 466 Hz from 440 Hz reliably).
//
// Each is repeated and reported as the median, with the minimum and maximum.
// Run under Xvfb: xvfb-run -a bench_playback [runs]; hold the downloader lock.
// BENCH_DETAIL=1 adds the steps of each measurement.
#include "mainwindow/Form1.h"
#include "core/Shared.h"
#include "core/modIniEdit.h"
#include "platform/MoviePlayer.h"
#include "platform/MoviePlayerLogic.h"
#include "platform/MoviePlayerMpv.h"
#include "player/Form2.h"
#include "support/TestWindows.h"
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
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLFramebufferObject>
#include <QOpenGLFunctions>
#include <QTemporaryDir>
#include <QTimer>
#include <mpv/client.h>
#include <mpv/render_gl.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <memory>
#include <mutex>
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

// Waits with events running until `done` or the time is up. It sleeps until
// the next event, as the program's own event loop does: a busy wait would take
// a processor from the player it measures.
template <typename Done>
bool WaitFor(Done done, int timeoutMs) {
    QTimer deadline;
    deadline.setSingleShot(true);
    deadline.start(timeoutMs);
    while (!done()) {
        if (!deadline.isActive()) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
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

// libmpv alone: its own core with the program's options and volume, frames
// drawn into an offscreen framebuffer as soon as libmpv offers them. One
// thread, no event loop: it waits for libmpv's two wake-ups and nothing else.
class BareLibmpv {
public:
    BareLibmpv(QSize videoPx, int volume) {
        m_surface.create();
        if (!m_context.create() || !m_context.makeCurrent(&m_surface))
            return;
        m_fbo = std::make_unique<QOpenGLFramebufferObject>(videoPx);
        m_mpv = platform::mpvcore::Create(platform::mpvcore::SongOptions(volume, 0), "error");
        if (!m_mpv)
            return;
        mpv_set_wakeup_callback(m_mpv, &BareLibmpv::Wake, this);
        mpv_opengl_init_params glInit{&BareLibmpv::ProcAddress, nullptr};
        mpv_render_param params[] = {
            {MPV_RENDER_PARAM_API_TYPE, const_cast<char*>(MPV_RENDER_API_TYPE_OPENGL)},
            {MPV_RENDER_PARAM_OPENGL_INIT_PARAMS, &glInit},
            {MPV_RENDER_PARAM_INVALID, nullptr},
        };
        if (mpv_render_context_create(&m_render, m_mpv, params) < 0) {
            m_render = nullptr;
            return;
        }
        mpv_render_context_set_update_callback(m_render, &BareLibmpv::Wake, this);
    }
    ~BareLibmpv() {
        if (m_render) {
            m_context.makeCurrent(&m_surface);
            mpv_render_context_free(m_render);
        }
        if (m_mpv) mpv_terminate_destroy(m_mpv);
    }
    bool ok() const { return m_render != nullptr; }

    // loadfile -> playback-restart in ms; -1 when it does not come.
    double Start(const QByteArray& address) {
        m_clock.start();
        m_firstFrameMs = -1;
        const char* args[] = {"loadfile", address.constData(), "replace", nullptr};
        if (mpv_command_async(m_mpv, 0, args) < 0) return -1;
        bool loaded = false;
        const bool started = RunUntil([&](const mpv_event* event) {
            if (event->event_id == MPV_EVENT_FILE_LOADED) loaded = true;
            return loaded && event->event_id == MPV_EVENT_PLAYBACK_RESTART;
        });
        return started ? Elapsed() : -1;
    }
    // loadfile -> the first frame drawn, in the last Start().
    double FirstFrameMs() const { return m_firstFrameMs; }
    void Stop() {
        const char* args[] = {"stop", nullptr};
        mpv_command_async(m_mpv, 0, args);
        RunUntil([](const mpv_event* event) { return event->event_id == MPV_EVENT_IDLE; });
    }

private:
    static void Wake(void* self) {
        auto* bare = static_cast<BareLibmpv*>(self);
        std::lock_guard<std::mutex> lock(bare->m_lock);
        bare->m_woken = true;
        bare->m_wake.notify_one();
    }
    static void* ProcAddress(void*, const char* name) {
        QOpenGLContext* context = QOpenGLContext::currentContext();
        return context ? reinterpret_cast<void*>(context->getProcAddress(name)) : nullptr;
    }

    // Draws every frame libmpv offers and hands each event to `done` until it
    // says so (or 10 s pass without any wake-up). Whatever is pending is taken
    // before waiting: libmpv wakes a client again only once it has emptied its
    // event queue.
    template <typename Done>
    bool RunUntil(Done done) {
        for (;;) {
            if (mpv_render_context_update(m_render) & MPV_RENDER_UPDATE_FRAME) {
                m_context.makeCurrent(&m_surface);
                mpv_opengl_fbo fbo{int(m_fbo->handle()), m_fbo->width(), m_fbo->height(), 0};
                int block = 0;
                mpv_render_param params[] = {
                    {MPV_RENDER_PARAM_OPENGL_FBO, &fbo},
                    {MPV_RENDER_PARAM_BLOCK_FOR_TARGET_TIME, &block},
                    {MPV_RENDER_PARAM_INVALID, nullptr},
                };
                mpv_render_context_render(m_render, params);
                // The picture is really drawn before it counts as shown.
                m_context.functions()->glFinish();
                mpv_render_context_report_swap(m_render);
                if (m_firstFrameMs < 0) m_firstFrameMs = Elapsed();
            }
            for (;;) {
                const mpv_event* event = mpv_wait_event(m_mpv, 0);
                if (event->event_id == MPV_EVENT_NONE) break;
                if (done(event)) return true;
            }
            std::unique_lock<std::mutex> lock(m_lock);
            if (!m_wake.wait_for(lock, std::chrono::seconds(10), [this] { return m_woken; })) return false;
            m_woken = false;
        }
    }

    double Elapsed() const { return double(m_clock.nsecsElapsed()) / 1e6; }

    QElapsedTimer m_clock;
    double m_firstFrameMs = -1;
    QOffscreenSurface m_surface;
    QOpenGLContext m_context;
    std::unique_ptr<QOpenGLFramebufferObject> m_fbo;
    mpv_handle* m_mpv = nullptr;
    mpv_render_context* m_render = nullptr;
    std::mutex m_lock;
    std::condition_variable m_wake;
    bool m_woken = false;
};

struct FirstFrame {
    Stats program;
    Stats bare;
    // Where the time went, step by step (medians): the program's click handler
    // returned (hit chosen, cache found, file handed to the player, loadfile
    // sent), its first video frame on screen; libmpv alone's first frame drawn.
    Stats clickHandled, programFrame, bareFrame;
};

// 1. A cached song: the hit is chosen, the player reports playback; and
// libmpv alone on the same file, run by run in turn with the program.
FirstFrame CachedStart(const QString& saveFolder, int runs) {
    qputenv("VELMORA_MPV_OPTIONS", "ao=null");
    Windows w(saveFolder);
    bool started = false;
    platform::MoviePlayer* movie = w.player->MoviePlayer1;
    // Connected after the player window's own handler: `started` is set once
    // Status has reached it and PlayBusy is 1.
    QObject::connect(movie, &platform::MoviePlayer::Status, w.player, [&] { started = true; });
    QElapsedTimer clock;
    double frameMs = -1;
    QObject::connect(movie, &QOpenGLWidget::frameSwapped, w.player, [&] {
        if (frameMs < 0 && clock.isValid()) frameMs = double(clock.nsecsElapsed()) / 1e6;
    });
    const QByteArray address =
        platform::mpvlogic::PlayableAddress(saveFolder + QStringLiteral("/complete/") + kName).toUtf8();
    std::unique_ptr<BareLibmpv> bare;
    std::vector<double> times, bareTimes, handledTimes, frameTimes, bareFrameTimes;
    for (int run = 0; run < runs + 1; ++run) {
        w.idle();
        w.main->List1->setCurrentRow(0);
        started = false;
        frameMs = -1;
        clock.start();
        w.main->List1_Click();
        const double handledMs = double(clock.nsecsElapsed()) / 1e6;
        if (!WaitFor([&] { return started; }, 10000)) {
            std::fprintf(stderr, "run %d: playback never started\n", run);
            continue;
        }
        const double ms = double(clock.nsecsElapsed()) / 1e6;
        clock.invalidate();
        if (run > 0) {  // the first run warms libmpv up
            times.push_back(ms);
            handledTimes.push_back(handledMs);
            if (frameMs >= 0) frameTimes.push_back(frameMs);
        }

        // The same file at the same size and volume, the program stopped.
        w.idle();
        if (!bare) {
            bare = std::make_unique<BareLibmpv>(movie->size() * movie->devicePixelRatio(), movie->Volume());
            if (!bare->ok()) std::fprintf(stderr, "libmpv alone could not start\n");
        }
        if (!bare->ok()) continue;
        const double bareMs = bare->Start(address);
        bare->Stop();
        if (bareMs < 0) {
            std::fprintf(stderr, "run %d: libmpv alone never started\n", run);
        } else if (run > 0) {
            bareTimes.push_back(bareMs);
            bareFrameTimes.push_back(bare->FirstFrameMs());
        }
    }
    w.idle();
    return {Summarise(times), Summarise(bareTimes), Summarise(handledTimes), Summarise(frameTimes),
            Summarise(bareFrameTimes)};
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

    const FirstFrame first = CachedStart(save, runs);
    Report("cached hit chosen -> playback started", first.program, 150);
    Report("libmpv alone: loadfile -> playback-restart", first.bare, 150);
    std::printf("first frame: program %.1f ms, libmpv alone %.1f ms, ratio %.1f\n", first.program.median,
                first.bare.median, first.bare.median > 0 ? first.program.median / first.bare.median : 0.0);
    if (qEnvironmentVariableIsSet("BENCH_DETAIL"))
        std::printf("  steps (medians): program: click handled and loadfile sent %.1f ms, first frame on screen "
                    "%.1f ms, Status and PlayBusy %.1f ms; libmpv alone: first frame drawn %.1f ms, "
                    "playback-restart %.1f ms\n",
                    first.clickHandled.median, first.programFrame.median, first.program.median,
                    first.bareFrame.median, first.bare.median);
    std::fflush(stdout);
    Report("PitchUp -> shifted sound written", KeyShift(save, out.path(), runs), 100);
    return 0;
}
