// The movie player control against real libmpv in a real window: key shift and
// volume measured in the sound it writes, progress and end events, files that
// are still being written, and an end handler that starts the next file.
#include "platform/MoviePlayer.h"
#include "platform/MoviePlayerLogic.h"
#include "support/TestEnv.h"
#include "support/TestMedia.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QWindow>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

using platform::MoviePlayer;

namespace {

constexpr int kEndTimeoutMs = 60000;

// A window like the player window, with the control filling it.
struct PlayerWindow {
    QWidget window;
    MoviePlayer* player = nullptr;

    explicit PlayerWindow(bool showPlayer = true) {
        window.resize(320, 180);
        window.setStyleSheet(QStringLiteral("background: black"));
        player = new MoviePlayer(&window);
        player->setGeometry(0, 0, 320, 180);
        player->setVisible(showPlayer);
        window.show();
    }
};

// Non-black share of a picture; the test pattern is colourful.
double LitShare(const QImage& image) {
    if (image.isNull())
        return 0.0;
    qint64 lit = 0;
    for (int y = 0; y < image.height(); y += 4)
        for (int x = 0; x < image.width(); x += 4)
            if (qGray(image.pixel(x, y)) > 40)
                ++lit;
    return double(lit) / ((image.height() + 3) / 4 * ((image.width() + 3) / 4));
}

QString Tones(const std::vector<double>& tones) {
    QStringList parts;
    for (double t : tones)
        parts << QString::number(t, 'f', 1);
    return parts.join(QStringLiteral(", "));
}

bool Near(double value, double expected, double relative) {
    return std::abs(value - expected) <= relative * expected;
}

// Root mean square of the middle half-second, where the tone is steady
// (the recording starts late by the output's latency and the filter's fade-in).
double MiddleRms(const testmedia::Wav& wav) {
    const size_t half = size_t(wav.sampleRate) / 4;
    if (!wav.ok || wav.samples.size() < 4 * half)
        return -1.0;
    return testmedia::Rms(wav.samples, wav.samples.size() / 2 - half, 2 * half);
}

// The level of every channel of a recording against the same channel of the
// source as ffmpeg decodes it, in dB (-inf for silence). The gain is measured,
// not the level of the test clip, so the check holds whatever layout or level
// the clip was made with. Empty with `why` filled in when it cannot be measured.
std::vector<double> ChannelGainsDb(const QString& recorded, const QString& source, QString* why) {
    const testmedia::Wav first = testmedia::ReadWav(recorded);
    const testmedia::Wav sourceFirst = testmedia::DecodeSound(source);
    if (!first.ok || !sourceFirst.ok) {
        *why = QStringLiteral("unreadable: recording %1, source %2").arg(first.ok).arg(sourceFirst.ok);
        return {};
    }
    // Each channel is measured on its own: a mix-down or a lost channel must
    // not pass as a volume change.
    if (first.channels != sourceFirst.channels || first.sampleRate != sourceFirst.sampleRate) {
        *why = QStringLiteral("recording %1 ch %2 Hz, source %3 ch %4 Hz")
                   .arg(first.channels)
                   .arg(first.sampleRate)
                   .arg(sourceFirst.channels)
                   .arg(sourceFirst.sampleRate);
        return {};
    }
    std::vector<double> gains;
    for (int c = 0; c < first.channels; ++c) {
        const double out = MiddleRms(c == 0 ? first : testmedia::ReadWav(recorded, c));
        const double in = MiddleRms(c == 0 ? sourceFirst : testmedia::DecodeSound(source, c));
        if (out < 0 || in <= 1e-4) {
            *why = QStringLiteral("channel %1: too short or a silent source").arg(c);
            return {};
        }
        gains.push_back(20 * std::log10(out / in));
    }
    return gains;
}

// Seconds of sound in a recording so far.
double RecordedSeconds(const QString& wavPath) {
    const testmedia::Wav wav = testmedia::ReadWav(wavPath);
    return wav.ok && wav.sampleRate > 0 ? double(wav.samples.size()) / wav.sampleRate : 0.0;
}

QString Gains(const std::vector<double>& gains) {
    QStringList parts;
    for (double g : gains)
        parts << QString::number(g, 'f', 2) + QStringLiteral(" dB");
    return parts.join(QStringLiteral(", "));
}

bool AllWithin(const std::vector<double>& gains, double expectedDb, double toleranceDb) {
    return !gains.empty() && std::all_of(gains.begin(), gains.end(), [&](double g) {
        return std::abs(g - expectedDb) < toleranceDb;
    });
}

// The highest progress value the player showed, read at every event it gets
// (each drawn frame, each drain of libmpv's events) rather than sampled now and
// then, so a busy machine that runs the test loop seldom misses no value.
class HighestProgress : public QObject {
public:
    explicit HighestProgress(MoviePlayer* player) : m_player(player) { m_player->installEventFilter(this); }
    double value() const { return std::max(m_highest, m_player->PlayProgress()); }

protected:
    bool eventFilter(QObject*, QEvent*) override {
        m_highest = std::max(m_highest, m_player->PlayProgress());
        return false;
    }

private:
    MoviePlayer* m_player;
    double m_highest = 0;
};

// No second end comes for a file that has ended: one more file is played
// until it has clearly started, since an end of the earlier file would come
// before that in the player's event order; it then stops without an end.
void ExpectNoLateEnd(MoviePlayer* player, const QSignalSpy& ends, int expected) {
    player->setFileName(testmedia::ToneVideo(3.0, 440));
    player->Play();
    QTRY_VERIFY_WITH_TIMEOUT(player->PlayProgress() > 0.5, kEndTimeoutMs);
    QCOMPARE(ends.count(), expected);
    player->Stop();
}

}  // namespace

class TestMoviePlayer : public QObject {
    Q_OBJECT

private:
    TestEnv m_env;
    QTemporaryDir m_out;
    QString m_tone440;       // 2 s
    QString m_tone440Long;   // 3 s
    QString m_tone330;       // 2 s
    QString m_tone440Grow;   // 6 s

    // Sound goes to a WAV file instead of a sound card; read at Init().
    QString recordTo(const QString& name) {
        const QString wav = m_out.filePath(name);
        QFile::remove(wav);
        qputenv("VELMORA_MPV_OPTIONS",
                QStringLiteral("ao=pcm,ao-pcm-file=%1,ao-pcm-waveheader=yes").arg(wav).toUtf8());
        return wav;
    }

private slots:
    void initTestCase();
    void init() { qputenv("VELMORA_MPV_OPTIONS", "ao=null"); }

    void optionList_data();
    void optionList();

    void keyShiftsTheTone_data();
    void keyShiftsTheTone();
    void keyChangeAppliesAtOnceAndStaysForTheNextFile();
    void volumeIsExactAndReadsBack_data();
    void volumeIsExactAndReadsBack();

    void progressAndOneEndPerFile();
    void stopRaisesNoEnd();
    void playWhilePlayingReplacesWithoutAnEnd();
    void fileThatCannotPlayEnds();
    void growingFile_data();
    void growingFile();
    void endHandlerNestsAWaitAndStartsTheNextFile();

    void videoIsDrawn_data();
    void videoIsDrawn();
    void mouseEventsInTwips_data();
    void mouseEventsInTwips();
    void doubleClick();
    void shutdownWithoutInit();

    void animationLoopsWhileVisible();
    void animationWithoutClipShowsNothing();
};

void TestMoviePlayer::initTestCase() {
    QVERIFY(m_out.isValid());
    m_tone440 = testmedia::ToneVideo(2.0, 440);
    m_tone440Long = testmedia::ToneVideo(3.0, 440);
    m_tone330 = testmedia::ToneVideo(2.0, 330);
    m_tone440Grow = testmedia::ToneVideo(6.0, 440);
    QVERIFY(!m_tone440.isEmpty() && !m_tone440Long.isEmpty() && !m_tone330.isEmpty() && !m_tone440Grow.isEmpty());
}

void TestMoviePlayer::optionList_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("expected");  // key=value, in order
    QTest::newRow("empty") << QString() << QStringList();
    QTest::newRow("one") << "ao=null" << QStringList{"ao=null"};
    QTest::newRow("pcm file") << "ao=pcm, ao-pcm-file=/tmp/a b.wav ,ao-pcm-waveheader=yes"
                              << QStringList{"ao=pcm", "ao-pcm-file=/tmp/a b.wav", "ao-pcm-waveheader=yes"};
    QTest::newRow("flag and blanks") << ",, mute ,x=" << QStringList{"mute=yes", "x="};
    QTest::newRow("value with =") << "af=lavfi=[anull]" << QStringList{"af=lavfi=[anull]"};
}

void TestMoviePlayer::optionList() {
    QFETCH(QString, text);
    QFETCH(QStringList, expected);
    QStringList got;
    for (const auto& [key, value] : platform::mpvlogic::ParseOptionList(text))
        got << key + QLatin1Char('=') + value;
    QCOMPARE(got, expected);
}

void TestMoviePlayer::keyShiftsTheTone_data() {
    QTest::addColumn<int>("key");
    QTest::addColumn<double>("expectedHz");
    QTest::newRow("0") << 0 << 440.0;
    QTest::newRow("+12") << 12 << 880.0;
    QTest::newRow("-12") << -12 << 220.0;
    QTest::newRow("+7") << 7 << 440.0 * std::pow(2.0, 7.0 / 12.0);
    QTest::newRow("beyond +12 stays an octave") << 15 << 880.0;
}

void TestMoviePlayer::keyShiftsTheTone() {
    QFETCH(int, key);
    QFETCH(double, expectedHz);
    const QString wav = recordTo(QStringLiteral("key.wav"));
    {
        PlayerWindow w;
        QSignalSpy ends(w.player, &MoviePlayer::PlayEnd);
        w.player->Init();
        w.player->SetKey(key);  // before Play: applies to this file
        w.player->setFileName(m_tone440);
        w.player->Play();
        QTRY_COMPARE_WITH_TIMEOUT(ends.count(), 1, kEndTimeoutMs);
        w.player->Shutdown();  // closes the WAV file
    }
    const auto tones = testmedia::ToneSequence(testmedia::ReadWav(wav));
    QVERIFY2(tones.size() == 1 && Near(tones[0], expectedHz, 0.02), qPrintable(Tones(tones)));
    // A new key is the same song transposed, not louder or quieter.
    QString why;
    const std::vector<double> gains = ChannelGainsDb(wav, m_tone440, &why);
    QVERIFY2(AllWithin(gains, 0.0, 0.3), qPrintable(why + Gains(gains)));
}

void TestMoviePlayer::keyChangeAppliesAtOnceAndStaysForTheNextFile() {
    const QString wav = recordTo(QStringLiteral("keychange.wav"));
    const QString firstFile = m_out.filePath(QStringLiteral("keychange-first.wav"));
    QFile::remove(firstFile);
    {
        PlayerWindow w;
        QSignalSpy ends(w.player, &MoviePlayer::PlayEnd);
        w.player->Init();
        w.player->SetKey(0);
        w.player->setFileName(m_tone440Long);
        w.player->Play();
        QTRY_VERIFY_WITH_TIMEOUT(w.player->PlayProgress() > 1.2, kEndTimeoutMs);
        w.player->SetKey(12);
        QTRY_COMPARE_WITH_TIMEOUT(ends.count(), 1, kEndTimeoutMs);
        // The sound output is closed between files and the next file starts
        // the recording afresh: keep the first one, once it holds the file's sound.
        QTRY_VERIFY_WITH_TIMEOUT(RecordedSeconds(wav) > 2.5, kEndTimeoutMs);
        QVERIFY(QFile::copy(wav, firstFile));
        w.player->setFileName(m_tone330);  // no new SetKey: the key stays
        w.player->Play();
        QTRY_COMPARE_WITH_TIMEOUT(ends.count(), 2, kEndTimeoutMs);
        w.player->Shutdown();
    }
    const auto first = testmedia::ToneSequence(testmedia::ReadWav(firstFile));
    QVERIFY2(first.size() == 2 && Near(first[0], 440, 0.02) && Near(first[1], 880, 0.02), qPrintable(Tones(first)));
    const auto second = testmedia::ToneSequence(testmedia::ReadWav(wav));
    QVERIFY2(second.size() == 1 && Near(second[0], 660, 0.02), qPrintable(Tones(second)));
    QString why;
    const std::vector<double> gains = ChannelGainsDb(wav, m_tone330, &why);
    QVERIFY2(AllWithin(gains, 0.0, 0.3), qPrintable(why + Gains(gains)));
}

void TestMoviePlayer::volumeIsExactAndReadsBack_data() {
    QTest::addColumn<int>("hundredthsDb");
    QTest::newRow("full") << 0;
    QTest::newRow("-10 dB") << -1000;
    QTest::newRow("-35 dB") << -3500;
    QTest::newRow("silent") << -10000;
}

void TestMoviePlayer::volumeIsExactAndReadsBack() {
    QFETCH(int, hundredthsDb);
    const QString wav = recordTo(QStringLiteral("volume.wav"));
    {
        PlayerWindow w;
        QSignalSpy ends(w.player, &MoviePlayer::PlayEnd);
        w.player->setVolume(-2345);  // before Init: kept and read back
        QCOMPARE(w.player->Volume(), -2345);
        w.player->Init();
        w.player->setVolume(hundredthsDb);
        QCOMPARE(w.player->Volume(), hundredthsDb);
        w.player->setFileName(m_tone440);
        w.player->Play();
        QTRY_VERIFY_WITH_TIMEOUT(w.player->PlayProgress() > 0.5, kEndTimeoutMs);
        w.player->setVolume(hundredthsDb);  // written again while playing
        QCOMPARE(w.player->Volume(), hundredthsDb);
        QTRY_COMPARE_WITH_TIMEOUT(ends.count(), 1, kEndTimeoutMs);
        w.player->Shutdown();
    }
    QString why;
    const std::vector<double> gains = ChannelGainsDb(wav, m_tone440, &why);
    QVERIFY2(!gains.empty(), qPrintable(why));
    if (hundredthsDb <= -10000) {
        const bool silent = std::all_of(gains.begin(), gains.end(), [](double g) { return g < -80.0; });
        QVERIFY2(silent, qPrintable(Gains(gains)));
    } else {
        QVERIFY2(AllWithin(gains, hundredthsDb / 100.0, 0.3), qPrintable(Gains(gains)));
    }
}

void TestMoviePlayer::progressAndOneEndPerFile() {
    PlayerWindow w;
    QSignalSpy ends(w.player, &MoviePlayer::PlayEnd);
    QSignalSpy status(w.player, &MoviePlayer::Status);
    QCOMPARE(w.player->PlayProgress(), 0.0);
    w.player->Init();
    QCOMPARE(w.player->PlayProgress(), 0.0);
    double progressInHandler = -1;
    connect(w.player, &MoviePlayer::PlayEnd, this, [&] { progressInHandler = w.player->PlayProgress(); });

    w.player->setFileName(m_tone440);
    w.player->Play();
    QVERIFY(w.player->PlayProgress() != 0.0);  // opening counts as playing
    QTRY_VERIFY_WITH_TIMEOUT(status.count() >= 1, kEndTimeoutMs);
    const HighestProgress highest(w.player);
    QElapsedTimer clock;
    clock.start();
    while (ends.isEmpty() && clock.elapsed() < kEndTimeoutMs) {
        if (ends.isEmpty())
            QVERIFY(w.player->PlayProgress() > 0.0);
        QTest::qWait(20);
    }
    QCOMPARE(ends.count(), 1);
    QVERIFY2(highest.value() > 1.5, qPrintable(QString::number(highest.value())));
    QCOMPARE(progressInHandler, 0.0);
    QCOMPARE(status.count(), 1);
    QCOMPARE(w.player->PlayProgress(), 0.0);
    ExpectNoLateEnd(w.player, ends, 1);
}

void TestMoviePlayer::stopRaisesNoEnd() {
    PlayerWindow w;
    QSignalSpy ends(w.player, &MoviePlayer::PlayEnd);
    w.player->Init();
    w.player->setFileName(m_tone440Long);
    w.player->Play();
    QTRY_VERIFY_WITH_TIMEOUT(w.player->PlayProgress() > 0.5, kEndTimeoutMs);
    w.player->Stop();
    QCOMPARE(w.player->PlayProgress(), 0.0);
    w.player->Stop();  // stopping twice is harmless
    QCOMPARE(w.player->PlayProgress(), 0.0);

    // The control plays on after a stop; the stopped file's end, had it come,
    // would have come before the next file plays.
    w.player->setFileName(m_tone440);
    w.player->Play();
    QTRY_VERIFY_WITH_TIMEOUT(w.player->PlayProgress() > 0.5, kEndTimeoutMs);
    QCOMPARE(ends.count(), 0);
    QTRY_COMPARE_WITH_TIMEOUT(ends.count(), 1, kEndTimeoutMs);
}

void TestMoviePlayer::playWhilePlayingReplacesWithoutAnEnd() {
    PlayerWindow w;
    QSignalSpy ends(w.player, &MoviePlayer::PlayEnd);
    QSignalSpy status(w.player, &MoviePlayer::Status);
    w.player->Init();
    w.player->setFileName(m_tone440Long);
    w.player->Play();
    QTRY_VERIFY_WITH_TIMEOUT(w.player->PlayProgress() > 0.5, kEndTimeoutMs);
    w.player->setFileName(m_tone330);
    w.player->Play();
    QVERIFY(w.player->PlayProgress() > 0.0);
    QVERIFY(w.player->PlayProgress() < 0.5);  // the new file starts from its beginning
    QTRY_COMPARE_WITH_TIMEOUT(ends.count(), 1, kEndTimeoutMs);
    QCOMPARE(status.count(), 2);
    ExpectNoLateEnd(w.player, ends, 1);
}

void TestMoviePlayer::fileThatCannotPlayEnds() {
    PlayerWindow w;
    QSignalSpy ends(w.player, &MoviePlayer::PlayEnd);
    QSignalSpy status(w.player, &MoviePlayer::Status);
    w.player->Init();
    for (const QString& path : {m_out.filePath(QStringLiteral("missing.wmv")), QString()}) {
        const int before = ends.count();
        w.player->setFileName(path);
        w.player->Play();
        QTRY_COMPARE_WITH_TIMEOUT(ends.count(), before + 1, kEndTimeoutMs);
        QCOMPARE(w.player->PlayProgress(), 0.0);
    }
    QCOMPARE(status.count(), 0);
}

void TestMoviePlayer::growingFile_data() {
    QTest::addColumn<double>("initialShare");
    QTest::addColumn<double>("chunkShare");
    QTest::addColumn<int>("intervalMs");
    QTest::addColumn<double>("stopShare");  // the writer stops there; 1 = whole file
    QTest::addColumn<bool>("playsToTheEnd");
    // Written faster than it plays: the song plays to its end.
    QTest::newRow("steady, complete") << 0.2 << 0.025 << 100 << 1.0 << true;
    // Nothing arrives for a second right after the open, then bursts.
    QTest::newRow("bursts, complete") << 0.2 << 0.2 << 1000 << 1.0 << true;
    // The download stops half-way: playback catches up and the song ends early.
    QTest::newRow("underrun") << 0.2 << 0.025 << 100 << 0.45 << false;
}

void TestMoviePlayer::growingFile() {
    QFETCH(double, initialShare);
    QFETCH(double, chunkShare);
    QFETCH(int, intervalMs);
    QFETCH(double, stopShare);
    QFETCH(bool, playsToTheEnd);
    const double duration = 6.0;
    const QString target = m_out.filePath(QStringLiteral("code=1type=2.wmv"));
    testmedia::GrowingFile writer(m_tone440Grow, target);
    const qint64 size = QFileInfo(m_tone440Grow).size();
    writer.setInitialBytes(qint64(size * initialShare));
    writer.setChunk(qint64(size * chunkShare), intervalMs);
    writer.setStopAt(stopShare >= 1.0 ? -1 : qint64(size * stopShare));

    PlayerWindow w;
    QSignalSpy ends(w.player, &MoviePlayer::PlayEnd);
    w.player->Init();
    QVERIFY(writer.start());
    const HighestProgress watch(w.player);
    w.player->setFileName(target);
    w.player->Play();
    QTRY_COMPARE_WITH_TIMEOUT(ends.count(), 1, kEndTimeoutMs);
    const double highest = watch.value();
    if (playsToTheEnd) {
        QVERIFY2(highest > duration - 0.5, qPrintable(QString::number(highest)));
    } else {
        QVERIFY(!writer.isRunning());
        QVERIFY2(highest > 1.0 && highest < duration * stopShare + 0.5, qPrintable(QString::number(highest)));
    }
    QCOMPARE(w.player->PlayProgress(), 0.0);
}

void TestMoviePlayer::endHandlerNestsAWaitAndStartsTheNextFile() {
    PlayerWindow w;
    QSignalSpy ends(w.player, &MoviePlayer::PlayEnd);
    QSignalSpy status(w.player, &MoviePlayer::Status);
    w.player->Init();
    int depth = 0;
    int deepest = 0;
    int handled = 0;
    connect(w.player, &MoviePlayer::PlayEnd, this, [&] {
        ++depth;
        deepest = std::max(deepest, depth);
        if (++handled == 1) {
            // The way the program waits: let events run, sleep a little.
            QElapsedTimer wait;
            wait.start();
            while (wait.elapsed() < 1000) {
                QCoreApplication::processEvents(QEventLoop::AllEvents);
                QThread::msleep(5);
            }
            w.player->setFileName(m_tone330);
            w.player->Play();
        }
        --depth;
    });
    w.player->setFileName(m_tone440);
    w.player->Play();
    QTRY_COMPARE_WITH_TIMEOUT(handled, 1, kEndTimeoutMs);
    QTRY_VERIFY_WITH_TIMEOUT(w.player->PlayProgress() > 1.0, kEndTimeoutMs);
    QTRY_COMPARE_WITH_TIMEOUT(handled, 2, kEndTimeoutMs);
    QCOMPARE(status.count(), 2);
    QCOMPARE(deepest, 1);
    QCOMPARE(w.player->PlayProgress(), 0.0);
    ExpectNoLateEnd(w.player, ends, 2);
}

void TestMoviePlayer::videoIsDrawn_data() {
    QTest::addColumn<bool>("shownBeforePlay");
    QTest::newRow("shown before play") << true;
    // The player window shows the control only once the song has started.
    QTest::newRow("shown after start") << false;
}

void TestMoviePlayer::videoIsDrawn() {
    QFETCH(bool, shownBeforePlay);
    PlayerWindow w(shownBeforePlay);
    QVERIFY(QTest::qWaitForWindowExposed(&w.window));
    QSignalSpy status(w.player, &MoviePlayer::Status);
    w.player->Init();
    w.player->setFileName(m_tone440Long);
    w.player->Play();
    QTRY_VERIFY_WITH_TIMEOUT(status.count() == 1, kEndTimeoutMs);
    if (!shownBeforePlay) {
        QCOMPARE(LitShare(w.player->grabFramebuffer()), 0.0);
        w.player->show();
    }
    QTRY_VERIFY_WITH_TIMEOUT(LitShare(w.player->grabFramebuffer()) > 0.5, kEndTimeoutMs);
    w.player->Stop();
}

void TestMoviePlayer::mouseEventsInTwips_data() {
    QTest::addColumn<Qt::MouseButton>("button");
    QTest::addColumn<Qt::KeyboardModifiers>("modifiers");
    QTest::addColumn<int>("buttonCode");
    QTest::addColumn<int>("shiftCode");
    QTest::newRow("left") << Qt::LeftButton << Qt::KeyboardModifiers() << 1 << 0;
    QTest::newRow("right with shift") << Qt::RightButton << Qt::KeyboardModifiers(Qt::ShiftModifier) << 2 << 1;
    QTest::newRow("middle with ctrl+alt")
        << Qt::MiddleButton << Qt::KeyboardModifiers(Qt::ControlModifier | Qt::AltModifier) << 4 << 6;
}

void TestMoviePlayer::mouseEventsInTwips() {
    QFETCH(Qt::MouseButton, button);
    QFETCH(Qt::KeyboardModifiers, modifiers);
    QFETCH(int, buttonCode);
    QFETCH(int, shiftCode);
    PlayerWindow w;
    QVERIFY(QTest::qWaitForWindowExposed(&w.window));
    w.player->Init();
    QSignalSpy down(w.player, &MoviePlayer::MouseDown);
    QSignalSpy up(w.player, &MoviePlayer::MouseUp);
    QSignalSpy move(w.player, &MoviePlayer::MouseMove);
    QSignalSpy click(w.player, &MoviePlayer::Click);

    // Moves as the window system delivers them, at once: the display's pointer
    // is not moved, so no move can come late or be taken for where it already was.
    QWindow* window = w.window.windowHandle();
    QVERIFY(window);
    QTest::mouseMove(window, w.player->mapTo(&w.window, QPoint(40, 40)));
    QTest::mouseMove(window, w.player->mapTo(&w.window, QPoint(7, 9)));
    QVERIFY(!move.isEmpty());
    QCOMPARE(move.last().at(0).toInt(), 0);
    QCOMPARE(move.last().at(2).toFloat(), 105.f);
    QCOMPARE(move.last().at(3).toFloat(), 135.f);

    QTest::mouseClick(w.player, button, modifiers, QPoint(10, 20));
    QCOMPARE(down.count(), 1);
    QCOMPARE(up.count(), 1);
    for (const QList<QVariant>& args : {down.at(0), up.at(0)}) {
        QCOMPARE(args.at(0).toInt(), buttonCode);
        QCOMPARE(args.at(1).toInt(), shiftCode);
        QCOMPARE(args.at(2).toFloat(), 150.f);
        QCOMPARE(args.at(3).toFloat(), 300.f);
    }
    QCOMPARE(click.count(), button == Qt::LeftButton ? 1 : 0);
}

void TestMoviePlayer::doubleClick() {
    PlayerWindow w;
    QVERIFY(QTest::qWaitForWindowExposed(&w.window));
    QSignalSpy click(w.player, &MoviePlayer::Click);
    QSignalSpy dbl(w.player, &MoviePlayer::DblClick);
    QTest::mouseClick(w.player, Qt::LeftButton, {}, QPoint(30, 30));
    QTest::mouseDClick(w.player, Qt::LeftButton, {}, QPoint(30, 30));
    QCOMPARE(dbl.count(), 1);
    QCOMPARE(click.count(), 1);
}

void TestMoviePlayer::shutdownWithoutInit() {
    auto w = std::make_unique<PlayerWindow>();
    w->player->SetKey(3);
    w->player->setVolume(-500);
    w->player->Stop();
    QCOMPARE(w->player->PlayProgress(), 0.0);
    w->player->Shutdown();
    w->player->Shutdown();
    w.reset();  // the destructor after an explicit shutdown
    PlayerWindow never;
    Q_UNUSED(never);  // destroyed without Init or Shutdown
}

void TestMoviePlayer::animationLoopsWhileVisible() {
    QWidget window;
    window.resize(200, 150);
    window.setStyleSheet(QStringLiteral("background: black"));
    auto* anim = new platform::Animation(&window);
    QCOMPARE(anim->size(), QSize(121, 105));
    anim->Open(BuiltProgram(QStringLiteral("preloader.avi")));
    anim->hide();
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    anim->show();
    // One lit dot goes round: the picture changes from frame to frame.
    QTRY_VERIFY_WITH_TIMEOUT(LitShare(anim->grab().toImage()) > 0.0, 5000);
    QSet<QByteArray> frames;
    QElapsedTimer clock;
    clock.start();
    // However slowly the machine draws: as long as the clip loops, new frames come.
    while (clock.elapsed() < 60000 && frames.size() < 4) {
        const QImage image = anim->grab().toImage().convertToFormat(QImage::Format_Grayscale8);
        frames.insert(QByteArray(reinterpret_cast<const char*>(image.constBits()), image.sizeInBytes()));
        QTest::qWait(60);
    }
    QVERIFY2(frames.size() >= 4, qPrintable(QString::number(frames.size())));
    anim->hide();
    QTest::qWait(100);
}

void TestMoviePlayer::animationWithoutClipShowsNothing() {
    QWidget window;
    auto* anim = new platform::Animation(&window);
    anim->Open(m_out.filePath(QStringLiteral("no-such-clip.avi")));
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QTest::qWait(200);
    QCOMPARE(LitShare(anim->grab().toImage()), 0.0);
    anim->Open(QString());
}

QTEST_MAIN(TestMoviePlayer)
#include "tst_movieplayer.moc"
