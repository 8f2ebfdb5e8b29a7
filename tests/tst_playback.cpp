// The song start and the end of a song with every part real: the demo service
// on a port of its own, the downloader process, libmpv (no sound device) and
// the player window under Xvfb.
#include "mainwindow/Form1.h"
#include "core/Shared.h"
#include "core/modIniEdit.h"
#include "platform/Inet.h"
#include "platform/Animation.h"
#include "platform/MoviePlayer.h"
#include "playback/Downloader.h"
#include "player/Form2.h"
#include "support/TestWindows.h"
#include "support/DemoService.h"
#include "support/LabelRecorder.h"
#include "support/ModalAnswer.h"
#include "support/TestEnv.h"
#include "support/TestMedia.h"

#include <QAbstractButton>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QProcess>
#include <QTimer>
#include <QtTest>
#include <algorithm>
#include <memory>
#include <utility>

namespace {

// Every song here is a 1 Mbit/s variant: 10 s of it is about 1.25 MB, more
// than the 1 MB buffer, and plays for longer than the buffer takes to fill.
constexpr int kVideoSeconds = 10;
const QString kSongA = QStringLiteral("streaming.php?code=100001&amp;type=B0001");
const QString kSongB = QStringLiteral("streaming.php?code=100003&amp;type=B0001");
const QString kSongC = QStringLiteral("streaming.php?code=100004&amp;type=B0001");
const QString kNameA = QStringLiteral("code=100001type=B0001.wmv");
const QString kNameB = QStringLiteral("code=100003type=B0001.wmv");
const QString kNameC = QStringLiteral("code=100004type=B0001.wmv");
const QString kLineA = QStringLiteral("あおい空 [桜井ミホ]");
const QString kLineB = QStringLiteral("あたたかい星 [アクアマリン]");
const QString kLineC = QStringLiteral("love Memories [みなとまち]");
// A long song that only the cache holds: it plays on while another start waits.
const QString kSongLong = QStringLiteral("streaming.php?code=900001&amp;type=B0001");
const QString kNameLong = QStringLiteral("code=900001type=B0001.wmv");
const QString kLineLong = QStringLiteral("長い歌 [歌手]");

// True while a downloader started by the program has not exited.
bool DownloaderRunning() {
    const QList<QProcess*> processes = qApp->findChildren<QProcess*>();
    return std::any_of(processes.begin(), processes.end(),
                       [](const QProcess* p) { return p->state() != QProcess::NotRunning; });
}

}  // namespace

class TestPlayback : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<TestEnv> env;
    std::unique_ptr<DemoService> service;
    std::unique_ptr<Form1> main;
    Form2* player = nullptr;
    std::unique_ptr<LabelRecorder> label;  // every text the message label showed

    QString cacheFolder() const { return SaveFolder + QStringLiteral("/complete"); }

    void startService(qint64 rate) {
        DemoService::Options options;
        options.videoSeconds = kVideoSeconds;
        options.rate = rate;
        service = std::make_unique<DemoService>(options);
        QVERIFY2(service->isRunning(), qPrintable(service->errorString()));
        qputenv("VELMORA_SERVICE_URL", service->baseUrl().toUtf8());
        qputenv("VELMORA_DOWNLOAD_PREFIX", service->downloadPrefix().toUtf8());
        QVERIFY(service->login(platform::Inet::SharedCookieJar(), QStringLiteral("free")));
        service->clearLog();
        MemberPath = QStringLiteral("free");
    }

    void choose(const QString& line, const QString& link) {
        CurrentCode = link;
        main->Text2->setText(line);
    }

    // OK on the next message box, once it comes; its text is kept in `text`.
    void answerNextMessage(QString* text) {
        AnswerNextModal(
            [text](QWidget* modal) {
                auto* box = qobject_cast<QMessageBox*>(modal);
                QVERIFY(box);
                *text = box->text();
                QCOMPARE(box->icon(), QMessageBox::Information);
                box->button(QMessageBox::Ok)->click();
            },
            180000);
    }

    // A stalled download goes on; returns once its file holds more than `bytes`.
    void releaseDownload(const QString& file, qint64 bytes) {
        QVERIFY(service->control(QStringLiteral("release")).contains("downloads=1"));
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo(file).size() > bytes, 60000);
    }

    // The end of a song reaches the player window's handler only once the
    // downloader has exited. On a busy machine a song can end before its
    // download does, which is a buffer underrun: the tests that use this look
    // at the end of a song whose download was whole.
    void endAfterTheDownload() {
        disconnect(player->MoviePlayer1, &platform::MoviePlayer::PlayEnd, player, nullptr);
        connect(player->MoviePlayer1, &platform::MoviePlayer::PlayEnd, this, [this] {
            QTRY_VERIFY_WITH_TIMEOUT(!DownloaderRunning(), 60000);
            player->MoviePlayer1_PlayEnd();
        });
    }

private slots:
    void initTestCase() {
        QVERIFY(!testmedia::ToneVideo(600.0, 440, QSize(160, 90)).isEmpty());
        // The videos are made once per machine; make them before any timing matters.
        TestEnv warmEnv;
        startService(0);
        for (const QString& path : {QStringLiteral("/dl/100001_B0001.wmv"), QStringLiteral("/dl/100003_B0001.wmv"),
                                    QStringLiteral("/dl/100004_B0001.wmv")}) {
            const DemoService::Reply reply = service->get(service->downloadBase() + path, nullptr, {}, 120000);
            QCOMPARE(reply.status, 200);
            qInfo() << path << reply.body.size();
            QVERIFY2(reply.body.size() > 1250000, qPrintable(QString::number(reply.body.size())));
        }
        service.reset();
    }

    void init() {
        env = std::make_unique<TestEnv>();
        ResetSharedState();
        qunsetenv("VELMORA_DOWNLOADER");
        player = MakeWindows(main, false);
        QVERIFY(player);
        QVERIFY(SettleSaveFolder(*env));
        BufferMB = 1;
        WriteIni(QStringLiteral("Download"), QStringLiteral("UseCache"), QStringLiteral("1"));

        label = std::make_unique<LabelRecorder>(player->Label2);
    }

    void cleanup() {
        label.reset();
        player = nullptr;
        main.reset();  // ends the player (and mpv) first
        service.reset();
        // Without the service every downloader of ours ends by itself.
        QTRY_VERIFY_WITH_TIMEOUT(qApp->findChildren<QProcess*>().isEmpty(), 60000);
        env.reset();
    }

    // A song from the service to its end, its cache copy, and a replay from the
    // cache that sends nothing at all.
    void wholeSongThenReplayFromCache() {
        startService(400000);
        endAfterTheDownload();
        choose(QStringLiteral("あおい空 [桜井ミホ]"), kSongA);
        main->Command1_Click();
        label->recordNow();

        QCOMPARE(PlayBusy, 1);
        QVERIFY(!Buffering);
        QVERIFY(PlaySuperseded);
        QCOMPARE(Pitch, 0);
        QVERIFY(player->MoviePlayer1->isVisible());
        QVERIFY(!player->Animation1->isVisible());
        QCOMPARE(player->Label2->text(), QString());
        QCOMPARE(player->MoviePlayer1->FileName(), SaveFolder + QLatin1Char('/') + kNameA);
        QCOMPARE(PlayFiles[1], kNameA);
        QVERIFY(!player->timMessage->isActive() && !player->timMessage2->isActive());
        // Connecting, then rising progress, then the label cleared for the video.
        const int connecting = label->indexOf(QStringLiteral("接続しています"));
        QVERIFY2(connecting >= 0, qPrintable(label->joined()));
        QVERIFY2(label->sawStarting(QStringLiteral("バッファ中")), qPrintable(label->joined()));
        QCOMPARE(label->texts().last(), QString());
        const QStringList log = service->requestBlocks();
        QVERIFY(log.first().startsWith(QStringLiteral("GET /free/streaming.php?code=100001&type=B0001 ")));

        // The song plays to its end; about 4 s later the finished download is in the cache.
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(cacheFolder() + QLatin1Char('/') + kNameA), 120000);
        QCOMPARE(QFileInfo(cacheFolder() + QLatin1Char('/') + kNameA).size(),
                 QFileInfo(SaveFolder + QLatin1Char('/') + kNameA).size());
        QTRY_VERIFY_WITH_TIMEOUT(player->timMessage->isActive(), 60000);  // idle prompt again
        QVERIFY(player->Timer1->isActive());                                // the watchdog runs from now on
        QCOMPARE(main->Text2->text(), QString());                           // nothing queued

        // Replay: played from the cache at once, nothing sent, no progress shown.
        service->clearLog();
        label->clear();
        choose(QStringLiteral("あおい空 [桜井ミホ]"), kSongA);
        player->PitchUp();
        main->Command1_Click();
        QCOMPARE(player->MoviePlayer1->FileName(), cacheFolder() + QLatin1Char('/') + kNameA);
        QCOMPARE(PlayBusy, 1);
        QCOMPARE(Pitch, 0);
        QVERIFY(PlaySuperseded);
        QVERIFY(player->MoviePlayer1->isVisible());
        QTRY_VERIFY_WITH_TIMEOUT(player->MoviePlayer1->PlayProgress() != 0, 60000);
        QVERIFY(!label->sawStarting(QStringLiteral("バッファ中")) && !label->saw(QStringLiteral("接続しています")));
        QCOMPARE(service->requestLog(), QString());
        QCOMPARE(PlayFiles[2], kNameA);

        // With the cache switched off the song is fetched again; the first
        // download is still there, so this one gets the start's number.
        WriteIni(QStringLiteral("Download"), QStringLiteral("UseCache"), QStringLiteral("0"));
        main->Command1_Click();
        const QString second = QStringLiteral("code=100001type=B0001_3.wmv");
        QCOMPARE(PlayFiles[3], second);
        QCOMPARE(player->MoviePlayer1->FileName(), SaveFolder + QLatin1Char('/') + second);
        QVERIFY(service->requestLog().contains(QStringLiteral("GET /dl/100001_B0001.wmv")));
        player->MoviePlayer1->Stop();
    }

    // Playback catches up with a download that paused and then grows again:
    // the downloader is ended, the user told, and the buffer raised and stored.
    void underrunRaisesTheBuffer() {
        startService(0);
        // The download holds still past the buffer, short of the song's end, so
        // playback catches up with it whatever the machine's speed.
        QVERIFY(service->control(QStringLiteral("set?stall_after=1100000")).contains("stall_after=1100000"));
        const QString target = SaveFolder + QLatin1Char('/') + kNameA;
        // At the end the download goes on: our call, posted before the end
        // handler runs, comes in the handler's first wait, after its first look
        // at the file, and returns once the file has grown.
        disconnect(player->MoviePlayer1, &platform::MoviePlayer::PlayEnd, player, nullptr);
        connect(player->MoviePlayer1, &platform::MoviePlayer::PlayEnd, this, [this, target] {
            QTimer::singleShot(0, this, [this, target] { releaseDownload(target, 1100000); });
        });
        connect(player->MoviePlayer1, &platform::MoviePlayer::PlayEnd, player, &Form2::MoviePlayer1_PlayEnd);

        QString message;
        answerNextMessage(&message);

        choose(QStringLiteral("あおい空 [桜井ミホ]"), kSongA);
        main->Command1_Click();
        QCOMPARE(PlayBusy, 1);
        QCOMPARE(player->MoviePlayer1->FileName(), target);
        QTRY_COMPARE_WITH_TIMEOUT(QFileInfo(target).size(), 1100000LL, 60000);

        QTRY_VERIFY_WITH_TIMEOUT(!message.isEmpty(), 120000);
        QCOMPARE(message, QStringLiteral("再生中にバッファが不足したため再生が中断されました。\nバッファ量を2MBに増加します。"));
        QTRY_COMPARE_WITH_TIMEOUT(BufferMB, 2, 60000);
        QCOMPARE(ReadIni(QStringLiteral("Download"), QStringLiteral("Buffer")), QStringLiteral("2"));
        // An incomplete download is never cached.
        QVERIFY(QDir(cacheFolder()).isEmpty());
    }

    // A hit chosen during the completeness test of a song whose download was
    // still growing starts at once; the underrun that follows ends the ended
    // song's downloader, but never one that the chosen song has started.
    void hitDuringAnUnderrun_data() {
        QTest::addColumn<bool>("cachedChoice");  // the chosen song plays from the cache
        QTest::newRow("the chosen song downloads: its downloader runs on") << false;
        QTest::newRow("the chosen song from the cache: the ended song's downloader ends") << true;
    }
    void hitDuringAnUnderrun() {
        QFETCH(bool, cachedChoice);
        startService(0);
        QVERIFY(service->control(QStringLiteral("set?stall_after=1100000")).contains("stall_after=1100000"));
        const QString ended = SaveFolder + QLatin1Char('/') + kNameA;
        const QString chosen = cachedChoice ? cacheFolder() + QLatin1Char('/') + kNameB : SaveFolder + QLatin1Char('/') + kNameB;
        if (cachedChoice) QVERIFY(QFile::copy(testmedia::ToneVideo(30.0, 440), chosen));
        main->List1->addItem(kLineB);
        ResultCodes[0] = kSongB;
        main->List1->setCurrentRow(0);
        disconnect(player->MoviePlayer1, &platform::MoviePlayer::PlayEnd, player, nullptr);
        bool firstEnd = true;
        connect(player->MoviePlayer1, &platform::MoviePlayer::PlayEnd, this, [&] {
            if (!std::exchange(firstEnd, false)) return player->MoviePlayer1_PlayEnd();
            QTimer::singleShot(0, this, [&] {
                // In the test's first wait the ended song's file grows...
                if (cachedChoice) {
                    // ... while its downloader still waits for the rest,
                    QFile file(ended);
                    QVERIFY(file.open(QIODevice::Append));
                    file.write(QByteArray(1000, 'v'));
                } else {
                    // ... or its download goes on, and the chosen one is paced,
                    // so that it is still coming at the test's end.
                    releaseDownload(ended, 1100000);
                    QVERIFY(!service->control(QStringLiteral("set?stall_after=0&rate=100000")).isEmpty());
                }
                main->List1_Click();
            });
            player->MoviePlayer1_PlayEnd();
        });
        QString message;
        answerNextMessage(&message);

        choose(kLineA, kSongA);
        main->Command1_Click();
        QCOMPARE(player->MoviePlayer1->FileName(), ended);
        QTRY_VERIFY_WITH_TIMEOUT(!message.isEmpty(), 180000);
        QTRY_COMPARE_WITH_TIMEOUT(BufferMB, 2, 60000);
        QCOMPARE(player->MoviePlayer1->FileName(), chosen);
        QCOMPARE(main->Text2->text(), kLineB);
        QCOMPARE(main->List2->count(), 0);
        if (cachedChoice) {
            QTRY_VERIFY_WITH_TIMEOUT(!DownloaderRunning(), 60000);
            // Ended by the program, not given up by itself on its stalled connection.
            QCOMPARE(downloader::EndingOf(ended), downloader::Ending::None);
        } else
            QTRY_VERIFY_WITH_TIMEOUT(downloader::FinishedWell(chosen), 120000);
        player->MoviePlayer1->Stop();
    }

    // Without a downloader the file never appears: 0 per cent for about 12 s,
    // the retry, again 12 s, then the start gives up and leaves the song in the box.
    void missingDownloaderRetriesThenGivesUp() {
        startService(0);
        qputenv("VELMORA_DOWNLOADER", (env->root() + QStringLiteral("/no-such-dir/Fennix")).toUtf8());
        choose(QStringLiteral("あおい空 [桜井ミホ]"), kSongA);
        main->Command1_Click();

        const QString zero = QStringLiteral("バッファ中   0% ");
        const int first = label->indexOf(zero);
        const int retry = label->indexOf(QStringLiteral("接続失敗・リトライ中"), first);
        QVERIFY2(first >= 0 && retry > first && label->indexOf(zero, retry) > retry,
                 qPrintable(label->joined()));
        QVERIFY(!label->sawStarting(QStringLiteral("バッファ中   1%")));
        QCOMPARE(PlayBusy, 0);
        QVERIFY(!Buffering);
        QVERIFY(PlaySuperseded);
        QCOMPARE(main->Text2->text(), QStringLiteral("あおい空 [桜井ミホ]"));
        QCOMPARE(player->Label2->text(), QString());
        QVERIFY(!player->Animation1->isVisible());
        QVERIFY(player->MoviePlayer1->isVisible());
        QVERIFY(!QFileInfo::exists(SaveFolder + QLatin1Char('/') + kNameA));
    }

    // A download cut short is retried and resumed where it stopped; the song
    // plays, but the file that never became whole is not cached.
    void cutShortDownloadResumesAndIsNotCached() {
        startService(2000000);
        endAfterTheDownload();
        QVERIFY(service->control(QStringLiteral("set?cut_after=600000")).contains("cut_after=600000"));
        choose(QStringLiteral("あおい空 [桜井ミホ]"), kSongA);
        main->Command1_Click();

        QCOMPARE(PlayBusy, 1);
        QVERIFY(PlaySuperseded);
        const int retry = label->indexOf(QStringLiteral("接続失敗・リトライ中"));
        QVERIFY2(retry >= 0, qPrintable(label->joined()));
        QVERIFY(label->indexOf(QStringLiteral("バッファ中  60% ||||||||||||")) >= 0);
        const QString target = SaveFolder + QLatin1Char('/') + kNameA;
        QCOMPARE(player->MoviePlayer1->FileName(), target);
        bool resumed = false;
        for (const QString& block : service->requestBlocks())
            if (block.contains(QStringLiteral("/dl/")) && block.contains(QStringLiteral("bytes=600000-"), Qt::CaseInsensitive))
                resumed = true;
        QVERIFY(resumed);

        // The song ends at the end of its 1.2 MB; nothing goes into the cache.
        QTRY_VERIFY_WITH_TIMEOUT(player->timMessage->isActive(), 120000);
        QCOMPARE(QFileInfo(target).size(), 1200000);
        QVERIFY(QDir(cacheFolder()).isEmpty());
        QCOMPARE(BufferMB, 1);
    }

    // Downloads that are no whole song: one cut short of its announced length
    // is never handed over; one whose length was never announced plays but is
    // not kept; a page served in place of the video is no song at all (a
    // small one is judged before it is handed over: the start gives up after
    // its retry; one past the buffer the player fails on at once). None of
    // them goes into the cache, and the queue goes on.
    void downloadThatIsNoWholeSong_data() {
        QTest::addColumn<QString>("switches");
        QTest::addColumn<int>("bufferMB");
        QTest::addColumn<bool>("handedOver");
        QTest::newRow("length announced, cut short") << QStringLiteral("cut_after=200000") << 20 << false;
        QTest::newRow("no length announced, the connection ends")
            << QStringLiteral("no_length=1&cut_after=200000") << 20 << true;
        QTest::newRow("a page in place of the video") << QStringLiteral("html_download=1") << 20 << false;
        QTest::newRow("a page past the buffer") << QStringLiteral("html_download=1100000") << 1 << true;
    }
    void downloadThatIsNoWholeSong() {
        QFETCH(QString, switches);
        QFETCH(int, bufferMB);
        QFETCH(bool, handedOver);
        startService(0);
        BufferMB = bufferMB;
        const QString queued = cacheFolder() + QLatin1Char('/') + kNameC;
        QVERIFY(QFile::copy(testmedia::ToneVideo(30.0, 440), queued));
        QVERIFY(main->AppendToQueue(kLineC, kSongC));
        QVERIFY(service->control(QStringLiteral("set?") + switches).contains(switches.section(u'&', -1).toUtf8()));
        const QString target = SaveFolder + QLatin1Char('/') + kNameA;
        choose(kLineA, kSongA);
        main->Command1_Click();

        if (handedOver) {
            QCOMPARE(player->MoviePlayer1->FileName(), target);
            QVERIFY(!label->sawStarting(QStringLiteral("接続失敗・リトライ中")));
            // It ends at the end of what came; the queued song follows.
            QTRY_COMPARE_WITH_TIMEOUT(player->MoviePlayer1->FileName(), queued, 120000);
        } else {
            QVERIFY2(label->indexOf(QStringLiteral("接続失敗・リトライ中")) >= 0, qPrintable(label->joined()));
            QCOMPARE(player->MoviePlayer1->FileName(), queued);  // given up: the queued song
        }
        QCOMPARE(main->Text2->text(), kLineC);
        QCOMPARE(main->List2->count(), 0);
        QCOMPARE(QDir(cacheFolder()).entryList(QDir::Files), QStringList{kNameC});
        QCOMPARE(BufferMB, bufferMB);
        player->MoviePlayer1->Stop();
    }

    // A second start made during the first one's buffering completes and
    // plays; the first then ends without touching anything. When that song
    // ends, a failing cache copy is passed over and the queued song starts.
    void overlappingStartsAndAFailingCacheCopy() {
        startService(150000);
        endAfterTheDownload();
        // The first download never fills the buffer: the second start surely
        // comes during its buffering.
        QVERIFY(service->control(QStringLiteral("set?stall_after=500000")).contains("stall_after=500000"));
        bool secondStarted = false;
        bool secondReturned = false;
        QTimer trigger;
        connect(&trigger, &QTimer::timeout, this, [&] {
            if (secondStarted || !player->Label2->text().startsWith(QStringLiteral("バッファ中"))) return;
            secondStarted = true;
            trigger.stop();
            // Whole and fast from here on, for the second download.
            service->control(QStringLiteral("set?stall_after=0&rate=3000000"));
            QVERIFY(main->AppendToQueue(QStringLiteral("あたたかい星 [アクアマリン]"), kSongB));
            main->Label6_Click();  // skip to the queued song
            secondReturned = true;
        });
        trigger.start(10);

        choose(QStringLiteral("あおい空 [桜井ミホ]"), kSongA);
        main->Command1_Click();

        QVERIFY(secondStarted && secondReturned);
        QCOMPARE(PlayBusy, 1);
        QVERIFY(!Buffering);
        QVERIFY(!PlaySuperseded);  // the first run cleared it when it yielded
        QCOMPARE(player->Label2->text(), QString());
        QVERIFY(!player->Animation1->isVisible());
        QCOMPARE(player->MoviePlayer1->FileName(), SaveFolder + QLatin1Char('/') + kNameB);
        QCOMPARE(main->Text2->text(), QStringLiteral("あたたかい星 [アクアマリン]"));
        QCOMPARE(main->List2->count(), 0);
        QCOMPARE(PlayIndex, 2);
        QCOMPARE(PlayFiles[2], kNameB);

        // The cache folder is gone and a file stands in its way: the copy fails.
        QVERIFY(QDir(cacheFolder()).removeRecursively());
        {
            QFile blocker(cacheFolder());
            QVERIFY(blocker.open(QIODevice::WriteOnly));
        }
        QVERIFY(main->AppendToQueue(QStringLiteral("love Memories [みなとまち]"), kSongC));
        // B ends; the next song, C, starts inside the end event.
        QTRY_COMPARE_WITH_TIMEOUT(main->Text2->text(), QStringLiteral("love Memories [みなとまち]"), 120000);
        QTRY_COMPARE_WITH_TIMEOUT(player->MoviePlayer1->FileName(), SaveFolder + QLatin1Char('/') + kNameC, 60000);
        QTRY_VERIFY_WITH_TIMEOUT(player->MoviePlayer1->PlayProgress() != 0, 60000);
        QVERIFY(QFileInfo(cacheFolder()).isFile());
        QCOMPARE(main->List2->count(), 0);
        player->MoviePlayer1->Stop();
    }

    // The end of a song whose file is missing counts as complete: no message,
    // no copy, and the queued song starts inside the end event; with nothing
    // queued the box is emptied and the idle prompt comes back.
    void endOfSongMovesOn_data() {
        QTest::addColumn<bool>("queued");
        QTest::newRow("queue [C]") << true;
        QTest::newRow("empty queue") << false;
    }
    void endOfSongMovesOn() {
        QFETCH(bool, queued);
        const QString clip = testmedia::ToneVideo(30.0, 440);
        QVERIFY(!clip.isEmpty());
        QVERIFY(QFile::copy(clip, cacheFolder() + QLatin1Char('/') + kNameC));
        PlayIndex = 1;
        PlayFiles[1] = QStringLiteral("code=gonetype=B0000.wmv");
        choose(QStringLiteral("あおい空 [桜井ミホ]"), kSongA);
        if (queued) QVERIFY(main->AppendToQueue(QStringLiteral("love Memories [みなとまち]"), kSongC));
        QVERIFY(!player->Timer1->isActive());

        player->MoviePlayer1_PlayEnd();

        QCOMPARE(BufferMB, 1);  // no underrun
        QVERIFY(player->Timer1->isActive());
        QCOMPARE(main->List2->count(), 0);
        if (queued) {
            QCOMPARE(main->Text2->text(), QStringLiteral("love Memories [みなとまち]"));
            QCOMPARE(CurrentCode, kSongC);
            QCOMPARE(player->MoviePlayer1->FileName(), cacheFolder() + QLatin1Char('/') + kNameC);
            QCOMPARE(PlayBusy, 1);
            QVERIFY(!player->timMessage->isActive());
        } else {
            QCOMPARE(main->Text2->text(), QString());
            QCOMPARE(PlayBusy, 0);
            QVERIFY(player->timMessage->isActive());
        }
        QCOMPARE(QDir(cacheFolder()).entryList(QDir::Files), QStringList{kNameC});
        player->MoviePlayer1->Stop();
    }

    // Five idle ticks in a row with an empty queue call random play (which
    // sets the count back to 0); with songs queued the count goes on rising
    // and stops at the top of its range, never wrapping into a call.
    void idleWatchdog_data() {
        QTest::addColumn<int>("startTicks");
        QTest::addColumn<int>("busy");
        QTest::addColumn<bool>("buffering");
        QTest::addColumn<bool>("queued");
        QTest::addColumn<int>("ticksAfter");
        QTest::newRow("fourth idle tick") << 3 << 0 << false << false << 4;
        QTest::newRow("fifth idle tick, empty queue: random play") << 4 << 0 << false << false << 0;
        QTest::newRow("fifth idle tick, songs queued") << 4 << 0 << false << true << 5;
        QTest::newRow("past five, queue emptied") << 5 << 0 << false << false << 6;
        QTest::newRow("something plays") << 4 << 1 << false << false << 0;
        QTest::newRow("a start buffers") << 4 << 0 << true << false << 0;
        QTest::newRow("top of the range") << 32767 << 0 << false << true << 32767;
        QTest::newRow("top of the range, empty queue") << 32767 << 0 << false << false << 32767;
    }
    void idleWatchdog() {
        QFETCH(int, startTicks);
        QFETCH(int, busy);
        QFETCH(bool, buffering);
        QFETCH(bool, queued);
        QFETCH(int, ticksAfter);
        if (queued) QVERIFY(main->AppendToQueue(QStringLiteral("love Memories [みなとまち]"), kSongC));
        player->m_IdleTicks = startTicks;
        PlayBusy = busy;
        Buffering = buffering;
        player->Timer1_Timer();
        QCOMPARE(player->m_IdleTicks, ticksAfter);
    }

    void busyPollAndStatus() {
        PlayBusy = 1;
        player->Timer4_Timer();  // nothing plays
        QCOMPARE(PlayBusy, 0);
        player->MoviePlayer1_Status();
        QCOMPARE(PlayBusy, 1);
    }

    // The ways out of a song start that the service's faults lead to, and what
    // each leaves behind: flags, next-song box, player window, downloader.
    void songStartWaysOut_data() {
        QTest::addColumn<QString>("way");
        QTest::addColumn<QString>("switches");  // the service's fault switches for the start
        QTest::addColumn<int>("busy");
        QTest::addColumn<bool>("buffering");
        QTest::addColumn<bool>("superseded");
        QTest::addColumn<QString>("box");
        QTest::addColumn<QString>("labelText");
        QTest::addColumn<bool>("animation");  // the loading animation shown
        QTest::addColumn<bool>("video");      // the video shown
        QTest::addColumn<QString>("playing");  // the player's file, in the save folder
        QTest::addColumn<int>("pages");        // streaming pages asked for
        QTest::addColumn<int>("downloader");   // 1 still running, 0 none, -1 either
        // A cached song plays on (the busy poll keeps PlayBusy at 1) while the
        // download of the next one stalls: the start leaves everything as it is.
        QTest::newRow("stall while PlayBusy is 1")
            << QStringLiteral("stall while playing") << QStringLiteral("stall_after=1000") << 1 << true << false
            << kLineA << QStringLiteral("バッファ中   0% ") << true << false << QStringLiteral("complete/") + kNameLong
            << 1 << 1;
        QTest::newRow("given up, songs queued: the first queued song starts")
            << QStringLiteral("give up") << QStringLiteral("stall_after=1000") << 1 << false << true << kLineC
            << QString() << false << true << QStringLiteral("complete/") + kNameC << 1 << 0;
        QTest::newRow("a newer start during the streaming-page fetch")
            << QStringLiteral("newer during the fetch") << QStringLiteral("silent=1") << 1 << false << false << kLineB
            << QString() << false << true << kNameB << 2 << -1;
        QTest::newRow("streaming page timed out, sent once more")
            << QStringLiteral("sent once more") << QStringLiteral("silent=1") << 1 << false << true << kLineA
            << QString() << false << true << kNameA << 2 << -1;
    }
    void songStartWaysOut() {
        QFETCH(QString, way);
        QFETCH(QString, switches);
        QFETCH(int, busy);
        QFETCH(bool, buffering);
        QFETCH(bool, superseded);
        QFETCH(QString, box);
        QFETCH(QString, labelText);
        QFETCH(bool, animation);
        QFETCH(bool, video);
        QFETCH(QString, playing);
        QFETCH(int, pages);
        QFETCH(int, downloader);
        startService(0);

        QTimer trigger;
        bool newerReturned = false;
        if (way == QLatin1String("stall while playing")) {
            const QString clip = testmedia::ToneVideo(600.0, 440, QSize(160, 90));
            QVERIFY(QFile::copy(clip, cacheFolder() + QLatin1Char('/') + kNameLong));
            choose(kLineLong, kSongLong);
            main->Command1_Click();
            QTRY_VERIFY_WITH_TIMEOUT(player->MoviePlayer1->PlayProgress() != 0, 60000);
        } else if (way == QLatin1String("give up")) {
            const QString clip = testmedia::ToneVideo(30.0, 440);
            QVERIFY(QFile::copy(clip, cacheFolder() + QLatin1Char('/') + kNameC));
            QVERIFY(main->AppendToQueue(kLineC, kSongC));
        } else if (way == QLatin1String("newer during the fetch")) {
            // As soon as the service has the first start's request (which it
            // never answers), a newer start runs inside the first one's wait.
            connect(&trigger, &QTimer::timeout, this, [&] {
                if (!service->requestLog().contains(QStringLiteral("streaming.php?code=100001"))) return;
                trigger.stop();
                choose(kLineB, kSongB);
                main->Command1_Click();
                newerReturned = true;
            });
            trigger.start(20);
        }
        QVERIFY(service->control(QStringLiteral("set?") + switches).contains(switches.toUtf8()));
        choose(kLineA, kSongA);
        main->Command1_Click();

        if (way == QLatin1String("newer during the fetch")) QVERIFY(newerReturned);
        QCOMPARE(PlayBusy, busy);
        QCOMPARE(Buffering, buffering);
        QCOMPARE(PlaySuperseded, superseded);
        QCOMPARE(main->Text2->text(), box);
        QCOMPARE(main->List2->count(), 0);
        QCOMPARE(player->Label2->text(), labelText);
        QCOMPARE(player->Animation1->isVisible(), animation);
        QCOMPARE(player->MoviePlayer1->isVisible(), video);
        QCOMPARE(player->MoviePlayer1->FileName(), SaveFolder + QLatin1Char('/') + playing);
        QTRY_VERIFY_WITH_TIMEOUT(player->MoviePlayer1->PlayProgress() != 0, 60000);
        int sent = 0;
        for (const QString& block : service->requestBlocks())
            if (block.startsWith(QStringLiteral("GET /free/streaming.php?"))) ++sent;
        QCOMPARE(sent, pages);
        if (way == QLatin1String("newer during the fetch"))  // the first start never got as far as a download
            QVERIFY(!service->requestLog().contains(QStringLiteral("/dl/100001_")));
        if (downloader == 1) QVERIFY(DownloaderRunning());
        if (downloader == 0) QTRY_VERIFY_WITH_TIMEOUT(!DownloaderRunning(), 60000);
        player->MoviePlayer1->Stop();
    }

    // The cache copy at the end of a song, through the end handler, for a
    // download that the downloader finished.
    void cacheAtTheEnd_data() {
        QTest::addColumn<QString>("useCache");  // "" = no such setting
        QTest::addColumn<bool>("numbered");      // an earlier download of the song lies in the save folder
        QTest::addColumn<bool>("cachedBefore");  // a file of the plain name is in the cache by the end
        QTest::addColumn<bool>("copied");
        QTest::newRow("UseCache missing") << QString() << false << false << false;
        QTest::newRow("UseCache 0") << QStringLiteral("0") << false << false << false;
        QTest::newRow("UseCache 1") << QStringLiteral("1") << false << false << true;
        QTest::newRow("the name already in the cache") << QStringLiteral("1") << false << true << false;
        QTest::newRow("numbered download, cached under its plain name") << QStringLiteral("1") << true << false << true;
        // Only the numbered name is looked for in the cache; the plain one is
        // replaced by the new whole download.
        QTest::newRow("numbered download, plain name in the cache") << QStringLiteral("1") << true << true << true;
    }
    void cacheAtTheEnd() {
        QFETCH(QString, useCache);
        QFETCH(bool, numbered);
        QFETCH(bool, cachedBefore);
        QFETCH(bool, copied);
        startService(0);
        if (useCache.isEmpty())
            QVERIFY(QFile::remove(env->settingsFile()));
        else
            WriteIni(QStringLiteral("Download"), QStringLiteral("UseCache"), useCache);
        const QByteArray leftover = "an earlier download";
        if (numbered) {
            QFile file(SaveFolder + QLatin1Char('/') + kNameA);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(leftover);
        }
        // The handler runs when this test says, once the download is whole.
        disconnect(player->MoviePlayer1, &platform::MoviePlayer::PlayEnd, player, nullptr);

        choose(kLineA, kSongA);
        main->Command1_Click();
        const QString name = numbered ? QStringLiteral("code=100001type=B0001_1.wmv") : kNameA;
        QCOMPARE(PlayFiles[1], name);
        const QString target = SaveFolder + QLatin1Char('/') + name;
        QCOMPARE(player->MoviePlayer1->FileName(), target);
        QTRY_VERIFY_WITH_TIMEOUT(downloader::FinishedWell(target), 60000);
        // A song that has played: a file the player never opened is not kept.
        QTRY_VERIFY_WITH_TIMEOUT(player->MoviePlayer1->FilePlayed(), 60000);
        const QByteArray older = "a copy cached meanwhile";
        if (cachedBefore) {
            QFile file(cacheFolder() + QLatin1Char('/') + kNameA);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(older);
        }
        player->MoviePlayer1->Stop();
        player->MoviePlayer1_PlayEnd();

        QCOMPARE(BufferMB, 1);  // no underrun
        QFile download(target);
        QVERIFY(download.open(QIODevice::ReadOnly));
        const QByteArray whole = download.readAll();
        QVERIFY(whole.size() > 1250000);
        const QStringList cached = QDir(cacheFolder()).entryList(QDir::Files);
        if (copied || cachedBefore) {
            QCOMPARE(cached, QStringList{kNameA});
            QFile file(cacheFolder() + QLatin1Char('/') + kNameA);
            QVERIFY(file.open(QIODevice::ReadOnly));
            QVERIFY(file.readAll() == (copied ? whole : older));  // QCOMPARE would print a megabyte
        } else {
            QCOMPARE(cached, QStringList());
        }
        if (numbered) {
            QFile file(SaveFolder + QLatin1Char('/') + kNameA);
            QVERIFY(file.open(QIODevice::ReadOnly));
            QCOMPARE(file.readAll(), leftover);
        }
    }

    // A streaming page without the download link: the box is emptied, nothing
    // else changes, and no downloader is started.
    void pageWithoutLink() {
        startService(0);
        QVERIFY(service->control(QStringLiteral("set?no_link=1")).contains("no_link=1"));
        player->Label2->setText(QStringLiteral("before"));
        choose(QStringLiteral("あおい空 [桜井ミホ]"), kSongA);
        main->Command1_Click();
        QCOMPARE(PlayBusy, 0);
        QVERIFY(!PlaySuperseded);
        QCOMPARE(main->Text2->text(), QString());
        QCOMPARE(player->Label2->text(), QStringLiteral("before"));
        QVERIFY(!player->MoviePlayer1->isVisible());
        const QStringList log = service->requestBlocks();
        QCOMPARE(log.size(), 1);
        QVERIFY(log.first().contains(QStringLiteral("streaming.php")));
    }
};

QTEST_MAIN(TestPlayback)
#include "tst_playback.moc"
