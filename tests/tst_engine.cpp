// The player engine without a window (vo=null), against real libmpv and real
// clips: key shift and volume measured in the sound it writes, the start and
// end events, progress, files that are still being written, and an end handler
// that starts the next file.
#include "platform/MoviePlayerLogic.h"
#include "platform/PlayerEngine.h"
#include "support/TestEnv.h"
#include "support/TestMedia.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <algorithm>
#include <cmath>
#include <vector>

using platform::PlayerEngine;

namespace {

constexpr int kEndTimeoutMs = 60000;
const QByteArray kHeadless = "ao=null,vo=null";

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

// The highest progress value the engine showed, read at every event it gets
// (each drain of libmpv's events, among them every position change) rather
// than sampled now and then, so a busy machine that runs the test loop seldom
// misses no value.
class HighestProgress : public QObject {
public:
    explicit HighestProgress(PlayerEngine* engine) : m_engine(engine) { m_engine->installEventFilter(this); }
    double value() const { return std::max(m_highest, m_engine->PlayProgress()); }

protected:
    bool eventFilter(QObject*, QEvent*) override {
        m_highest = std::max(m_highest, m_engine->PlayProgress());
        return false;
    }

private:
    PlayerEngine* m_engine;
    double m_highest = 0;
};

// No second end comes for a file that has ended: one more file is played
// until it has clearly started, since an end of the earlier file would come
// before that in the engine's event order; it then stops without an end.
void ExpectNoLateEnd(PlayerEngine& engine, const QSignalSpy& ends, int expected) {
    engine.setFileName(testmedia::ToneVideo(3.0, 440));
    engine.Play();
    QTRY_VERIFY_WITH_TIMEOUT(engine.PlayProgress() > 0.5, kEndTimeoutMs);
    QCOMPARE(ends.count(), expected);
    engine.Stop();
}

}  // namespace

class TestEngine : public QObject {
    Q_OBJECT

private:
    TestEnv m_env;
    QTemporaryDir m_out;
    QString m_tone440;      // 2 s
    QString m_tone440Long;  // 3 s
    QString m_tone330;      // 2 s
    QString m_tone440Grow;  // 6 s

    // Sound goes to a WAV file instead of a sound card; read at Init().
    QString recordTo(const QString& name) {
        const QString wav = m_out.filePath(name);
        QFile::remove(wav);
        qputenv("VELMORA_MPV_OPTIONS",
                QStringLiteral("vo=null,ao=pcm,ao-pcm-file=%1,ao-pcm-waveheader=yes").arg(wav).toUtf8());
        return wav;
    }

private slots:
    void initTestCase();
    void init() { qputenv("VELMORA_MPV_OPTIONS", kHeadless); }

    void optionList_data();
    void optionList();

    void keyShiftsTheTone_data();
    void keyShiftsTheTone();
    void keyChangeAppliesAtOnceAndStaysForTheNextFile();
    void volumeIsExactAndReadsBack_data();
    void volumeIsExactAndReadsBack();

    void progressStatusAndOneEndPerFile();
    void stopRaisesNoEnd();
    void playWhilePlayingReplacesWithoutAnEnd();
    void fileThatCannotPlayEnds_data();
    void fileThatCannotPlayEnds();
    void canPlayTakesAVideo_data();
    void canPlayTakesAVideo();
    void growingFile_data();
    void growingFile();
    void endHandlerNestsAWaitAndStartsTheNextFile();
};

void TestEngine::initTestCase() {
    QVERIFY(m_out.isValid());
    m_tone440 = testmedia::ToneVideo(2.0, 440);
    m_tone440Long = testmedia::ToneVideo(3.0, 440);
    m_tone330 = testmedia::ToneVideo(2.0, 330);
    m_tone440Grow = testmedia::ToneVideo(6.0, 440);
    QVERIFY(!m_tone440.isEmpty() && !m_tone440Long.isEmpty() && !m_tone330.isEmpty() && !m_tone440Grow.isEmpty());
}

void TestEngine::optionList_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("expected");  // key=value, in order
    QTest::newRow("empty") << QString() << QStringList();
    QTest::newRow("one") << "ao=null" << QStringList{"ao=null"};
    QTest::newRow("pcm file") << "ao=pcm, ao-pcm-file=/tmp/a b.wav ,ao-pcm-waveheader=yes"
                              << QStringList{"ao=pcm", "ao-pcm-file=/tmp/a b.wav", "ao-pcm-waveheader=yes"};
    QTest::newRow("flag and blanks") << ",, mute ,x=" << QStringList{"mute=yes", "x="};
    QTest::newRow("value with =") << "af=lavfi=[anull]" << QStringList{"af=lavfi=[anull]"};
}

void TestEngine::optionList() {
    QFETCH(QString, text);
    QFETCH(QStringList, expected);
    QStringList got;
    for (const auto& [key, value] : platform::mpvlogic::ParseOptionList(text))
        got << key + QLatin1Char('=') + value;
    QCOMPARE(got, expected);
}

enum class KeySet { BeforeInit, Idle, IdleAfterAFile };

void TestEngine::keyShiftsTheTone_data() {
    QTest::addColumn<int>("key");
    QTest::addColumn<KeySet>("when");
    QTest::addColumn<double>("expectedHz");
    QTest::newRow("0") << 0 << KeySet::Idle << 440.0;
    QTest::newRow("+12") << 12 << KeySet::Idle << 880.0;
    QTest::newRow("-12") << -12 << KeySet::Idle << 220.0;
    QTest::newRow("+7") << 7 << KeySet::Idle << 440.0 * std::pow(2.0, 7.0 / 12.0);
    QTest::newRow("beyond +12 stays an octave") << 15 << KeySet::Idle << 880.0;
    QTest::newRow("-5 before Init") << -5 << KeySet::BeforeInit << 440.0 * std::pow(2.0, -5.0 / 12.0);
    // Between two songs: the next file's filter is built with the new key.
    QTest::newRow("+7 after a file ended") << 7 << KeySet::IdleAfterAFile << 440.0 * std::pow(2.0, 7.0 / 12.0);
}

void TestEngine::keyShiftsTheTone() {
    QFETCH(int, key);
    QFETCH(KeySet, when);
    QFETCH(double, expectedHz);
    const QString wav = recordTo(QStringLiteral("key.wav"));
    {
        PlayerEngine engine(PlayerEngine::Use::Song);
        QSignalSpy ends(&engine, &PlayerEngine::PlayEnd);
        if (when == KeySet::BeforeInit)
            engine.SetKey(key);
        QVERIFY(engine.Init());
        if (when == KeySet::IdleAfterAFile) {
            engine.setFileName(m_tone330);
            engine.Play();
            QTRY_COMPARE_WITH_TIMEOUT(ends.count(), 1, kEndTimeoutMs);
            // The sound output starts the recording afresh with the next file.
        }
        if (when != KeySet::BeforeInit)
            engine.SetKey(key);  // idle: applies to the next file
        engine.setFileName(m_tone440);
        engine.Play();
        QTRY_COMPARE_WITH_TIMEOUT(ends.count(), when == KeySet::IdleAfterAFile ? 2 : 1, kEndTimeoutMs);
        engine.Shutdown();  // closes the WAV file
    }
    const auto tones = testmedia::ToneSequence(testmedia::ReadWav(wav));
    QVERIFY2(tones.size() == 1 && Near(tones[0], expectedHz, 0.02), qPrintable(Tones(tones)));
    // A new key is the same song transposed, not louder or quieter.
    QString why;
    const std::vector<double> gains = ChannelGainsDb(wav, m_tone440, &why);
    QVERIFY2(AllWithin(gains, 0.0, 0.3), qPrintable(why + Gains(gains)));
}

void TestEngine::keyChangeAppliesAtOnceAndStaysForTheNextFile() {
    const QString wav = recordTo(QStringLiteral("keychange.wav"));
    const QString firstFile = m_out.filePath(QStringLiteral("keychange-first.wav"));
    QFile::remove(firstFile);
    {
        PlayerEngine engine(PlayerEngine::Use::Song);
        QSignalSpy ends(&engine, &PlayerEngine::PlayEnd);
        QVERIFY(engine.Init());
        engine.SetKey(0);
        engine.setFileName(m_tone440Long);
        engine.Play();
        QTRY_VERIFY_WITH_TIMEOUT(engine.PlayProgress() > 1.2, kEndTimeoutMs);
        engine.SetKey(12);
        QTRY_COMPARE_WITH_TIMEOUT(ends.count(), 1, kEndTimeoutMs);
        // The sound output is closed between files and the next file starts
        // the recording afresh: keep the first one, once it holds the file's sound.
        QTRY_VERIFY_WITH_TIMEOUT(RecordedSeconds(wav) > 2.5, kEndTimeoutMs);
        QVERIFY(QFile::copy(wav, firstFile));
        engine.setFileName(m_tone330);  // no new SetKey: the key stays
        engine.Play();
        QTRY_COMPARE_WITH_TIMEOUT(ends.count(), 2, kEndTimeoutMs);
        engine.Shutdown();
    }
    const auto first = testmedia::ToneSequence(testmedia::ReadWav(firstFile));
    QVERIFY2(first.size() == 2 && Near(first[0], 440, 0.02) && Near(first[1], 880, 0.02), qPrintable(Tones(first)));
    const auto second = testmedia::ToneSequence(testmedia::ReadWav(wav));
    QVERIFY2(second.size() == 1 && Near(second[0], 660, 0.02), qPrintable(Tones(second)));
    QString why;
    const std::vector<double> gains = ChannelGainsDb(wav, m_tone330, &why);
    QVERIFY2(AllWithin(gains, 0.0, 0.3), qPrintable(why + Gains(gains)));
}

void TestEngine::volumeIsExactAndReadsBack_data() {
    QTest::addColumn<int>("hundredthsDb");
    QTest::newRow("full") << 0;
    QTest::newRow("-10 dB") << -1000;
    QTest::newRow("-35 dB") << -3500;
    QTest::newRow("silent") << -10000;
}

void TestEngine::volumeIsExactAndReadsBack() {
    QFETCH(int, hundredthsDb);
    const QString wav = recordTo(QStringLiteral("volume.wav"));
    {
        PlayerEngine engine(PlayerEngine::Use::Song);
        QSignalSpy ends(&engine, &PlayerEngine::PlayEnd);
        engine.setVolume(-2345);  // before Init: kept and read back
        QCOMPARE(engine.Volume(), -2345);
        QVERIFY(engine.Init());
        engine.setVolume(hundredthsDb);
        QCOMPARE(engine.Volume(), hundredthsDb);
        engine.setFileName(m_tone440);
        engine.Play();
        QTRY_VERIFY_WITH_TIMEOUT(engine.PlayProgress() > 0.5, kEndTimeoutMs);
        engine.setVolume(hundredthsDb);  // written again while playing
        QCOMPARE(engine.Volume(), hundredthsDb);
        QTRY_COMPARE_WITH_TIMEOUT(ends.count(), 1, kEndTimeoutMs);
        engine.Shutdown();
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

void TestEngine::progressStatusAndOneEndPerFile() {
    PlayerEngine engine(PlayerEngine::Use::Song);
    QSignalSpy ends(&engine, &PlayerEngine::PlayEnd);
    QSignalSpy status(&engine, &PlayerEngine::Status);
    QCOMPARE(engine.PlayProgress(), 0.0);
    QVERIFY(engine.Init());
    QCOMPARE(engine.PlayProgress(), 0.0);
    double progressInEnd = -1;
    double progressInStatus = -1;
    int endsBeforeStatus = -1;
    connect(&engine, &PlayerEngine::PlayEnd, this, [&] { progressInEnd = engine.PlayProgress(); });
    connect(&engine, &PlayerEngine::Status, this, [&] {
        progressInStatus = engine.PlayProgress();
        endsBeforeStatus = int(ends.count());
    });

    engine.setFileName(m_tone440);
    engine.Play();
    QVERIFY(engine.PlayProgress() != 0.0);  // opening counts as playing
    QTRY_VERIFY_WITH_TIMEOUT(status.count() >= 1, kEndTimeoutMs);
    QCOMPARE(status.at(0), (QVariantList{1, 0, QStringLiteral("Playing")}));
    QVERIFY(progressInStatus > 0.0);
    QCOMPARE(endsBeforeStatus, 0);
    const HighestProgress highest(&engine);
    QElapsedTimer clock;
    clock.start();
    while (ends.isEmpty() && clock.elapsed() < kEndTimeoutMs) {
        if (ends.isEmpty())
            QVERIFY(engine.PlayProgress() > 0.0);
        QTest::qWait(20);
    }
    QCOMPARE(ends.count(), 1);
    QVERIFY(engine.FilePlayed());  // past its end
    QVERIFY2(highest.value() > 1.5, qPrintable(QString::number(highest.value())));
    QCOMPARE(progressInEnd, 0.0);
    QCOMPARE(status.count(), 1);
    QCOMPARE(engine.PlayProgress(), 0.0);
    ExpectNoLateEnd(engine, ends, 1);
    QCOMPARE(status.count(), 2);  // one more for the file that proved it
}

void TestEngine::stopRaisesNoEnd() {
    PlayerEngine engine(PlayerEngine::Use::Song);
    QSignalSpy ends(&engine, &PlayerEngine::PlayEnd);
    QVERIFY(engine.Init());
    engine.setFileName(m_tone440Long);
    engine.Play();
    QTRY_VERIFY_WITH_TIMEOUT(engine.PlayProgress() > 0.5, kEndTimeoutMs);
    engine.Stop();
    QCOMPARE(engine.PlayProgress(), 0.0);
    engine.Stop();  // stopping twice is harmless
    QCOMPARE(engine.PlayProgress(), 0.0);

    // The engine plays on after a stop; the stopped file's end, had it come,
    // would have come before the next file plays.
    engine.setFileName(m_tone440);
    engine.Play();
    QTRY_VERIFY_WITH_TIMEOUT(engine.PlayProgress() > 0.5, kEndTimeoutMs);
    QCOMPARE(ends.count(), 0);
    QTRY_COMPARE_WITH_TIMEOUT(ends.count(), 1, kEndTimeoutMs);
}

void TestEngine::playWhilePlayingReplacesWithoutAnEnd() {
    PlayerEngine engine(PlayerEngine::Use::Song);
    QSignalSpy ends(&engine, &PlayerEngine::PlayEnd);
    QSignalSpy status(&engine, &PlayerEngine::Status);
    QVERIFY(engine.Init());
    engine.setFileName(m_tone440Long);
    engine.Play();
    QTRY_VERIFY_WITH_TIMEOUT(engine.PlayProgress() > 0.5, kEndTimeoutMs);
    engine.setFileName(m_tone330);
    engine.Play();
    QVERIFY(engine.PlayProgress() > 0.0);
    QVERIFY(engine.PlayProgress() < 0.5);  // the new file starts from its beginning
    QTRY_COMPARE_WITH_TIMEOUT(ends.count(), 1, kEndTimeoutMs);
    QCOMPARE(status.count(), 2);
    ExpectNoLateEnd(engine, ends, 1);
}

void TestEngine::fileThatCannotPlayEnds_data() {
    QTest::addColumn<QString>("path");
    QTest::addColumn<QByteArray>("content");  // written to `path` when not empty
    QTest::newRow("missing") << m_out.filePath(QStringLiteral("missing.wmv")) << QByteArray();
    QTest::newRow("no name") << QString() << QByteArray();
    QTest::newRow("not a video") << m_out.filePath(QStringLiteral("page.wmv"))
                                 << QByteArray("<html><body>404 Not Found</body></html>\n").repeated(50);
}

void TestEngine::fileThatCannotPlayEnds() {
    QFETCH(QString, path);
    QFETCH(QByteArray, content);
    if (!content.isEmpty()) {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        QCOMPARE(file.write(content), content.size());
    }
    PlayerEngine engine(PlayerEngine::Use::Song);
    QSignalSpy ends(&engine, &PlayerEngine::PlayEnd);
    QSignalSpy status(&engine, &PlayerEngine::Status);
    QVERIFY(engine.Init());
    engine.setFileName(path);
    engine.Play();
    QTRY_COMPARE_WITH_TIMEOUT(ends.count(), 1, kEndTimeoutMs);
    QCOMPARE(engine.PlayProgress(), 0.0);
    QCOMPARE(status.count(), 0);
    QVERIFY(!engine.FilePlayed());
    QVERIFY(!PlayerEngine::CanPlay(path));
    ExpectNoLateEnd(engine, ends, 1);
}

// The look before a hand-over: a clip plays, also one cut short after its
// first part (a download that ended early); asked many times, as every small
// finished download is, the answer never wavers.
void TestEngine::canPlayTakesAVideo_data() {
    QTest::addColumn<qint64>("keep");  // bytes of the clip kept; -1 all
    QTest::newRow("whole clip") << qint64(-1);
    QTest::newRow("first 64 KB") << qint64(64 * 1024);
}

void TestEngine::canPlayTakesAVideo() {
    QFETCH(qint64, keep);
    QString path = m_tone440Long;
    if (keep >= 0) {
        QFile clip(m_tone440Long);
        QVERIFY(clip.open(QIODevice::ReadOnly));
        path = m_out.filePath(QStringLiteral("cut.wmv"));
        QFile cut(path);
        QVERIFY(cut.open(QIODevice::WriteOnly));
        QCOMPARE(cut.write(clip.read(keep)), keep);
    }
    for (int round = 0; round < 20; ++round) QVERIFY2(PlayerEngine::CanPlay(path), qPrintable(QString::number(round)));
}

void TestEngine::growingFile_data() {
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

void TestEngine::growingFile() {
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

    PlayerEngine engine(PlayerEngine::Use::Song);
    QSignalSpy ends(&engine, &PlayerEngine::PlayEnd);
    QVERIFY(engine.Init());
    QVERIFY(writer.start());
    const HighestProgress watch(&engine);
    engine.setFileName(target);
    engine.Play();
    QTRY_COMPARE_WITH_TIMEOUT(ends.count(), 1, kEndTimeoutMs);
    const double highest = watch.value();
    if (playsToTheEnd) {
        QVERIFY2(highest > duration - 0.5, qPrintable(QString::number(highest)));
    } else {
        QVERIFY(!writer.isRunning());
        QVERIFY2(highest > 1.0 && highest < duration * stopShare + 0.5, qPrintable(QString::number(highest)));
    }
    QCOMPARE(engine.PlayProgress(), 0.0);
}

void TestEngine::endHandlerNestsAWaitAndStartsTheNextFile() {
    PlayerEngine engine(PlayerEngine::Use::Song);
    QSignalSpy ends(&engine, &PlayerEngine::PlayEnd);
    QSignalSpy status(&engine, &PlayerEngine::Status);
    QVERIFY(engine.Init());
    int depth = 0;
    int deepest = 0;
    int handled = 0;
    connect(&engine, &PlayerEngine::PlayEnd, this, [&] {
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
            engine.setFileName(m_tone330);
            engine.Play();
        }
        --depth;
    });
    engine.setFileName(m_tone440);
    engine.Play();
    QTRY_COMPARE_WITH_TIMEOUT(handled, 1, kEndTimeoutMs);
    QTRY_VERIFY_WITH_TIMEOUT(engine.PlayProgress() > 1.0, kEndTimeoutMs);
    QTRY_COMPARE_WITH_TIMEOUT(handled, 2, kEndTimeoutMs);
    QCOMPARE(status.count(), 2);
    QCOMPARE(deepest, 1);
    QCOMPARE(engine.PlayProgress(), 0.0);
    ExpectNoLateEnd(engine, ends, 2);
}

QTEST_GUILESS_MAIN(TestEngine)
#include "tst_engine.moc"
