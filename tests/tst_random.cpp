// Random background play with every part real: the demo service (with a small
// catalogue of its own, so that every song that can be drawn has its video
// made once), the downloader process, libmpv and the windows under Xvfb.
#include "core/Shared.h"
#include "core/modIniEdit.h"
#include "mainwindow/ClickLabel.h"
#include "mainwindow/Form1.h"
#include "platform/Inet.h"
#include "platform/Animation.h"
#include "platform/MoviePlayer.h"
#include "playback/Downloader.h"
#include "player/Form2.h"
#include "player/Slider.h"
#include "support/DemoService.h"
#include "support/RealInput.h"
#include "support/TestWindows.h"
#include "support/TestEnv.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProcess>
#include <QTimer>
#include <QtTest>
#include <algorithm>
#include <functional>
#include <memory>

namespace {

// 30 s of the plain 600k variant is well over the 1 MB buffer.
constexpr int kVideoSeconds = 30;
// Three songs with the plain variant (the pool) and one without.
const QByteArray kCatalogue =
    "100001\tあおい空\t桜井ミホ\tB0000,B0001\n"
    "100002\tアドベンチャー・パレード\t高橋ケンタ\tB0300\n"
    "100003\tあたたかい星\tアクアマリン\tB0000\n"
    "100004\tlove Memories\tみなとまち\tB0000,B0001\n";
const QStringList kPlainCodes = {QStringLiteral("100001"), QStringLiteral("100003"), QStringLiteral("100004")};
const QString kHitLine = QStringLiteral("love Memories [みなとまち]");
const QString kHitLink = QStringLiteral("streaming.php?code=100004&amp;type=B0001");
const QString kHitName = QStringLiteral("code=100004type=B0001.wmv");
const QString kRandomPrefix = QStringLiteral("ランダム再生中");

// Runs `action` once, the first time `reached` holds, looking every 5 ms
// while the code under test waits. `reached` may ask the demo service, which
// waits in an event loop of its own, so it is never asked inside itself.
class OnceWhen {
public:
    OnceWhen(std::function<bool()> reached, std::function<void()> action) {
        QObject::connect(&m_watch, &QTimer::timeout, [this, reached = std::move(reached), action = std::move(action)] {
            if (m_done || m_looking) return;
            m_looking = true;
            const bool now = reached();
            m_looking = false;
            if (!now) return;
            m_done = true;
            m_watch.stop();
            action();
        });
        m_watch.start(5);
    }
    bool done() const { return m_done; }

private:
    QTimer m_watch;
    bool m_done = false;
    bool m_looking = false;
};

}  // namespace

class TestRandom : public QObject {
    Q_OBJECT

private:
    QTemporaryDir dataDir;
    std::unique_ptr<TestEnv> env;
    std::unique_ptr<DemoService> service;
    std::unique_ptr<Form1> main;
    Form2* player = nullptr;
    QTimer* labelWatch = nullptr;
    QStringList labelTexts;  // every text the message label showed, in order
    std::function<void()> onRandomProgress;  // run once, inside the run's buffer loop

    void startService() {
        DemoService::Options options;
        options.videoSeconds = kVideoSeconds;
        options.dataFile = dataDir.filePath(QStringLiteral("catalogue.tsv"));
        service = std::make_unique<DemoService>(options);
        QVERIFY2(service->isRunning(), qPrintable(service->errorString()));
        qputenv("VELMORA_SERVICE_URL", service->baseUrl().toUtf8());
        qputenv("VELMORA_DOWNLOAD_PREFIX", service->downloadPrefix().toUtf8());
    }

    void recordLabel() {
        const QString text = player->Label2->text();
        if (labelTexts.isEmpty() || labelTexts.last() != text) labelTexts << text;
        if (onRandomProgress && text.startsWith(kRandomPrefix)) {
            const auto action = std::move(onRandomProgress);
            onRandomProgress = nullptr;
            action();
        }
    }

    // The member pages asked for, in order ("ranking.php", "streaming.php?code=...", "" for the member top).
    QStringList pagesAsked() const {
        QStringList pages;
        for (const QString& block : service->requestBlocks()) {
            const QString line = block.section(QLatin1Char('\n'), 0, 0);
            if (line.startsWith(QStringLiteral("GET /free/")))
                pages << line.section(QLatin1Char(' '), 1, 1).mid(int(qstrlen("/free/")));
        }
        return pages;
    }

    QString randomFile(int number) const { return SaveFolder + QStringLiteral("/outD%1.wmv").arg(number); }

    bool downloaderRuns() const { return !qApp->findChildren<QProcess*>().isEmpty(); }

    QString hitFile() const { return SaveFolder + QLatin1Char('/') + kHitName; }
    void putHitInTheBox() {
        main->Text2->setText(kHitLine);
        CurrentCode = kHitLink;
    }
    // A random run, or the hit's song start.
    void startRun(bool random) {
        if (random) {
            main->PlayRandom();
        } else {
            putHitInTheBox();
            main->Command1_Click();
        }
    }

    void showHit() {
        main->List1->clear();
        main->List1->addItem(kHitLine);
        ResultCodes[0] = kHitLink;
        main->List1->setCurrentRow(0);
    }

private slots:
    void initTestCase() {
        QVERIFY(dataDir.isValid());
        QFile file(dataDir.filePath(QStringLiteral("catalogue.tsv")));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(kCatalogue);
        file.close();
        // The videos are made once per machine; make them before anything waits on them.
        TestEnv warmEnv;
        startService();
        QStringList paths;
        for (const QString& code : kPlainCodes) paths << QStringLiteral("/dl/%1_B0000.wmv").arg(code);
        paths << QStringLiteral("/dl/100004_B0001.wmv");
        for (const QString& path : paths) {
            const DemoService::Reply reply = service->get(service->downloadBase() + path, nullptr, {}, 180000);
            QCOMPARE(reply.status, 200);
            QVERIFY2(reply.body.size() > 1200000, qPrintable(QString::number(reply.body.size())));
        }
        service.reset();
    }

    void init() {
        env = std::make_unique<TestEnv>();
        ResetSharedState();
        qunsetenv("VELMORA_DOWNLOADER");
        startService();
        QVERIFY(service->login(platform::Inet::SharedCookieJar(), QStringLiteral("free")));
        service->clearLog();
        MemberPath = QStringLiteral("free");
        player = MakeWindows(main, true);
        QVERIFY(player);
        QVERIFY(SettleSaveFolder(*env));
        BufferMB = 1;
        WriteIni(QStringLiteral("Randomplay"), QStringLiteral("Active"), QStringLiteral("1"));

        labelTexts.clear();
        onRandomProgress = nullptr;
        labelWatch = new QTimer(this);
        connect(labelWatch, &QTimer::timeout, this, &TestRandom::recordLabel);
        labelWatch->start(5);
    }

    void cleanup() {
        delete labelWatch;
        labelWatch = nullptr;
        onRandomProgress = nullptr;
        player = nullptr;
        main.reset();
        service.reset();
        // Without the service every downloader of ours ends by itself.
        QTRY_VERIFY_WITH_TIMEOUT(!downloaderRuns(), 30000);
        env.reset();
    }

    void switchedOffSendsNothing_data() {
        QTest::addColumn<QString>("active");
        QTest::newRow("missing") << QString();
        QTest::newRow("0") << QStringLiteral("0");
        QTest::newRow("yes") << QStringLiteral("yes");
    }
    void switchedOffSendsNothing() {
        QFETCH(QString, active);
        WriteIni(QStringLiteral("Randomplay"), QStringLiteral("Active"), active);
        SkipRequest = true;
        main->PlayRandom();
        QVERIFY(!SkipRequest);  // cleared on entry
        QCOMPARE(service->requestBlocks(), QStringList());
        QCOMPARE(PlayBusy, 0);
        QCOMPARE(RandomCount, 0);
        QVERIFY(!RandomPlaying);
        QVERIFY(!main->Slider1->isHidden());
        QVERIFY(main->RandomPool()[1].isEmpty());
    }

    // Two runs: the ranking read once, outD1 then outD2, the random volume, the key left alone.
    void twoRunsReadTheRankingOnce() {
        // Paced, so that the progress is shown for a while.
        QVERIFY(!service->control(QStringLiteral("set?rate=400000")).isEmpty());
        Pitch = 3;
        main->PlayRandom();
        QCOMPARE(PlayBusy, 1);
        QVERIFY(!Buffering);
        QVERIFY(RandomPlaying);
        QCOMPARE(RandomCount, 1);
        QVERIFY(main->Slider1->isHidden());  // "ランダム再生中" shows in its place
        QCOMPARE(player->MoviePlayer1->FileName(), randomFile(1));
        QVERIFY(player->MoviePlayer1->isVisible());
        QVERIFY(!player->Animation1->isVisible());
        QCOMPARE(player->Label2->text(), QString());
        QCOMPARE(player->MoviePlayer1->Volume(), -3500);
        QCOMPARE(RandomVolume, -3500);
        QCOMPARE(ReadIni(QStringLiteral("Randomplay"), QStringLiteral("Volume")), QStringLiteral("65"));
        QCOMPARE(Pitch, 3);
        QVERIFY2(labelTexts.contains(QStringLiteral("接続しています")), qPrintable(labelTexts.join(u'|')));
        bool progress = false;
        for (const QString& text : labelTexts) progress = progress || text.startsWith(kRandomPrefix);
        QVERIFY2(progress, qPrintable(labelTexts.join(u'|')));
        // The pool: the three plain links (in the ranking's order), nothing after them.
        QStringList pool = main->RandomPool().mid(1, 3).toList();
        pool.sort();
        QStringList plain;
        for (const QString& code : kPlainCodes) plain << QStringLiteral("streaming.php?code=%1&type=B0000").arg(code);
        QCOMPARE(pool, plain);
        QVERIFY(main->RandomPool()[4].isEmpty());
        QStringList pages = pagesAsked();
        QCOMPARE(pages.size(), 2);
        QCOMPARE(pages[0], QStringLiteral("ranking.php"));
        QVERIFY(main->RandomPool().mid(1, 3).contains(pages[1]));

        player->MoviePlayer1->Stop();
        service->clearLog();
        WriteIni(QStringLiteral("Randomplay"), QStringLiteral("Volume"), QStringLiteral("0"));
        main->PlayRandom();
        QCOMPARE(RandomCount, 2);
        QCOMPARE(player->MoviePlayer1->FileName(), randomFile(2));
        QCOMPARE(player->MoviePlayer1->Volume(), -10000);
        pages = pagesAsked();
        QCOMPARE(pages.size(), 1);  // no second ranking
        QVERIFY(pages[0].startsWith(QStringLiteral("streaming.php?code=")));
        QVERIFY(QFileInfo::exists(randomFile(1)));
        QVERIFY(QFileInfo::exists(randomFile(2)));
        player->MoviePlayer1->Stop();
    }

    void notANumberPlaysAtTheDefault() {
        WriteIni(QStringLiteral("Randomplay"), QStringLiteral("Volume"), QStringLiteral("leise"));
        main->PlayRandom();
        QCOMPARE(player->MoviePlayer1->FileName(), randomFile(1));
        QCOMPARE(player->MoviePlayer1->Volume(), -3500);
        QCOMPARE(ReadIni(QStringLiteral("Randomplay"), QStringLiteral("Volume")), QStringLiteral("leise"));
        player->MoviePlayer1->Stop();
    }

    // A hit or Play/Skip (with a song waiting in the box) chosen while a random
    // run is under way, at any of its stages, ends the run and random play:
    // the chosen song starts at once and keeps its download, its picture and
    // the normal volume, and the run touches nothing afterwards. The choice
    // is a real click on the main window, which the run's own wait takes in.
    void choiceEndsTheRandomRun_data() {
        QTest::addColumn<QString>("switches");  // the service's faults for the run
        QTest::addColumn<QString>("stage");     // when the choice is made
        QTest::addColumn<bool>("playSkip");     // Play/Skip with the hit waiting, else a click on the hit
        const QString ranking = QStringLiteral("silent=1");
        const QString rankingResent = QStringLiteral("silent=2");
        const QString songPage = QStringLiteral("silent_after=1&silent=1");
        const QString songPageResent = QStringLiteral("silent_after=1&silent=2");
        const QString stalled = QStringLiteral("stall_after=200000");
        QTest::newRow("hit, ranking") << ranking << QStringLiteral("ranking") << false;
        QTest::newRow("hit, ranking sent once more") << rankingResent << QStringLiteral("ranking resent") << false;
        QTest::newRow("hit, song page") << songPage << QStringLiteral("song page") << false;
        QTest::newRow("hit, song page sent once more") << songPageResent << QStringLiteral("song page resent") << false;
        QTest::newRow("hit, first attempt") << stalled << QStringLiteral("first attempt") << false;
        QTest::newRow("hit, retry") << stalled << QStringLiteral("retry") << false;
        QTest::newRow("Play/Skip, ranking") << ranking << QStringLiteral("ranking") << true;
        QTest::newRow("Play/Skip, first attempt") << stalled << QStringLiteral("first attempt") << true;
        QTest::newRow("Play/Skip, retry") << stalled << QStringLiteral("retry") << true;
    }
    void choiceEndsTheRandomRun() {
        QFETCH(QString, switches);
        QFETCH(QString, stage);
        QFETCH(bool, playSkip);
        RealInput mouse;
        QVERIFY(mouse.isOpen());
        QTRY_COMPARE_WITH_TIMEOUT(mouse.windowNamed(main->windowTitle()), main->geometry(), 60000);
        showHit();
        if (playSkip) putHitInTheBox();  // a start that gave up left it waiting
        QVERIFY(service->control(QStringLiteral("set?") + switches).contains(switches.section(u'&', -1).toUtf8()));

        const auto reached = [&] {
            const QStringList pages = pagesAsked();
            const auto asked = [&](const QString& prefix) {
                return int(std::count_if(pages.begin(), pages.end(), [&](const QString& p) { return p.startsWith(prefix); }));
            };
            const bool progress = player->Label2->text().startsWith(kRandomPrefix);
            if (stage == QLatin1String("ranking")) return asked(QStringLiteral("ranking.php")) == 1;
            if (stage == QLatin1String("ranking resent")) return asked(QStringLiteral("ranking.php")) == 2;
            if (stage == QLatin1String("song page")) return asked(QStringLiteral("streaming.php")) == 1;
            if (stage == QLatin1String("song page resent")) return asked(QStringLiteral("streaming.php")) == 2;
            if (stage == QLatin1String("first attempt")) return progress && !Buffering;
            return progress && Buffering;  // the retry counts as buffering
        };
        const OnceWhen choice(reached, [&] {
            // The chosen song's page and download come at once.
            QVERIFY(!service->control(QStringLiteral("reset")).isEmpty());
            if (playSkip)
                mouse.click(main->Label6->mapToGlobal(main->Label6->rect().center()));
            else
                mouse.click(main->List1->viewport()->mapToGlobal(
                    main->List1->visualItemRect(main->List1->item(0)).center()));
        });
        main->PlayRandom();

        QVERIFY(choice.done());
        const QString chosen = hitFile();
        QCOMPARE(player->MoviePlayer1->FileName(), chosen);
        QCOMPARE(main->Text2->text(), kHitLine);
        QCOMPARE(main->List2->count(), 0);
        QCOMPARE(PlayBusy, 1);
        QVERIFY(!Buffering);
        QVERIFY(!RandomPlaying);
        QVERIFY(!SkipRequest);
        QVERIFY(!main->Slider1->isHidden());
        QCOMPARE(player->Label2->text(), QString());
        QVERIFY(player->MoviePlayer1->isVisible());
        QCOMPARE(player->MoviePlayer1->Volume(), -1000);  // the normal volume
        if (stage.startsWith(QLatin1String("ranking"))) QCOMPARE(RandomCount, 0);
        // Nothing ended the chosen song's download: it runs to its end.
        QTRY_VERIFY_WITH_TIMEOUT(downloader::FinishedWell(chosen), 60000);
        QCOMPARE(player->MoviePlayer1->FileName(), chosen);
        QVERIFY(!RandomPlaying);
        player->MoviePlayer1->Stop();
    }

    // A run that has given way to a chosen song H but still waits on its
    // resent song page is gone for every later choice: a second hit is
    // queued, Play/Skip skips to the queued song, and H's end leaves no song
    // in the box for Play/Skip to start again. None of them stops and
    // restarts H.
    void runThatGaveWayIsGone_data() {
        QTest::addColumn<QString>("then");  // what happens once H plays
        QTest::newRow("a second hit") << QStringLiteral("hit");
        QTest::newRow("Play/Skip with a song queued") << QStringLiteral("Play/Skip");
        QTest::newRow("H ends, Play/Skip in its test") << QStringLiteral("end");
    }
    void runThatGaveWayIsGone() {
        QFETCH(QString, then);
        RealInput mouse;
        QVERIFY(mouse.isOpen());
        QTRY_COMPARE_WITH_TIMEOUT(mouse.windowNamed(main->windowTitle()), main->geometry(), 60000);
        const QString secondLine = QStringLiteral("あおい空 [桜井ミホ]");
        const QString queuedLine = QStringLiteral("あたたかい星 [アクアマリン]");
        const QString queuedFile = SaveFolder + QStringLiteral("/code=100003type=B0000.wmv");
        showHit();
        main->List1->addItem(secondLine);
        ResultCodes[1] = QStringLiteral("streaming.php?code=100001&amp;type=B0001");
        // The ranking comes; the song page gets no answer, neither sent nor sent again.
        QVERIFY(!service->control(QStringLiteral("set?silent_after=1&silent=2")).isEmpty());

        const auto clickAt = [&](QWidget* widget, const QRect& rect) { mouse.click(widget->mapToGlobal(rect.center())); };
        const OnceWhen hit(
            [&] {
                const QStringList pages = pagesAsked();
                return std::count_if(pages.begin(), pages.end(), [](const QString& p) {
                           return p.startsWith(QStringLiteral("streaming.php"));
                       }) == 2;
            },
            [&] {
                QVERIFY(!service->control(QStringLiteral("reset")).isEmpty());
                clickAt(main->List1->viewport(), main->List1->visualItemRect(main->List1->item(0)));
            });
        bool thenDone = false;
        const OnceWhen second(
            [&] {
                return player->MoviePlayer1->FileName() == hitFile() && player->MoviePlayer1->PlayProgress() != 0 &&
                       (then != QLatin1String("end") || downloader::FinishedWell(hitFile()));
            },
            [&] {
                QCOMPARE(PlayIndex, 1);
                if (then == QLatin1String("hit")) {
                    main->List1->setCurrentRow(1);
                    clickAt(main->List1->viewport(), main->List1->visualItemRect(main->List1->item(1)));
                    QTRY_COMPARE_WITH_TIMEOUT(main->List2->count(), 1, 60000);
                } else if (then == QLatin1String("Play/Skip")) {
                    QVERIFY(main->AppendToQueue(queuedLine, QStringLiteral("streaming.php?code=100003&amp;type=B0000")));
                    clickAt(main->Label6, main->Label6->rect());
                    QTRY_COMPARE_WITH_TIMEOUT(player->MoviePlayer1->FileName(), queuedFile, 60000);
                } else {
                    bool pressed = false;
                    const auto connection = connect(main->Label6, &ClickLabel::clicked, this, [&] { pressed = true; });
                    // Inside the end's completeness test.
                    QTimer::singleShot(0, this, [&] {
                        clickAt(main->Label6, main->Label6->rect());
                        QTRY_VERIFY_WITH_TIMEOUT(pressed, 60000);
                    });
                    player->MoviePlayer1->Stop();
                    player->MoviePlayer1_PlayEnd();
                    disconnect(connection);
                    QVERIFY(pressed);
                }
                thenDone = true;
                // The resent page comes now; the run ends at once.
                QVERIFY(!service->control(QStringLiteral("release")).isEmpty());
            });
        main->PlayRandom();

        QVERIFY(hit.done());
        QVERIFY(thenDone);
        QVERIFY(!RandomPlaying);
        QVERIFY(!main->Slider1->isHidden());
        if (then == QLatin1String("hit")) {
            QCOMPARE(PlayIndex, 1);  // H was not started again
            QCOMPARE(player->MoviePlayer1->FileName(), hitFile());
            QVERIFY(player->MoviePlayer1->PlayProgress() != 0);
            QCOMPARE(main->Text2->text(), kHitLine);
            QCOMPARE(Lines(main->List2), QStringList{secondLine});
        } else if (then == QLatin1String("Play/Skip")) {
            QCOMPARE(PlayIndex, 2);  // the queued song, and nothing else
            QCOMPARE(player->MoviePlayer1->FileName(), queuedFile);
            QCOMPARE(main->Text2->text(), queuedLine);
            QCOMPARE(main->List2->count(), 0);
        } else {
            QCOMPARE(PlayIndex, 1);  // H was not started again
            QCOMPARE(main->Text2->text(), QString());
            QCOMPARE(PlayBusy, 0);
        }
        QVERIFY(!QFileInfo::exists(SaveFolder + QStringLiteral("/code=100004type=B0001_2.wmv")));
        player->MoviePlayer1->Stop();
    }

    // The idle watchdog's tick in the middle of a song start is no idle tick:
    // it starts no random run inside the start under way. The watchdog's own
    // timer ticks while the start waits for its streaming page. (A random run
    // begins only inside the watchdog's tick, which a timer never re-enters.)
    void watchdogWaitsForASongStartUnderWay() {
        QVERIFY(!service->control(QStringLiteral("set?silent=1")).isEmpty());
        int ticksAfter = -1;
        int runsAfter = -1;
        const OnceWhen held(
            [&] {
                // The busy poll has found nothing playing: the tick sees PlayBusy 0.
                return PlayBusy == 0 && pagesAsked().contains(QStringLiteral("streaming.php?code=100004&type=B0001"));
            },
            [&] {
                // The next tick is the fifth in a row, were the start idle.
                player->m_IdleTicks = 4;
                player->Timer1->start(100);
            });
        const OnceWhen ticked(
            [&] { return held.done() && player->m_IdleTicks != 4; },
            [&] {
                ticksAfter = player->m_IdleTicks;
                runsAfter = RandomCount;
                player->Timer1->stop();
                QVERIFY(!service->control(QStringLiteral("release")).isEmpty());
                QVERIFY(!service->control(QStringLiteral("reset")).isEmpty());
            });
        startRun(false);

        QVERIFY(ticked.done());
        QCOMPARE(ticksAfter, 0);
        QCOMPARE(runsAfter, 0);
        QCOMPARE(RandomCount, 0);
        QVERIFY(!RandomPlaying);
        QCOMPARE(player->MoviePlayer1->FileName(), hitFile());
        QCOMPARE(PlayBusy, 1);
        player->MoviePlayer1->Stop();
    }

    // A whole video smaller than the buffer plays once its download has
    // finished: it could never fill the buffer.
    void wholeVideoSmallerThanTheBuffer_data() {
        QTest::addColumn<bool>("random");
        QTest::newRow("song start") << false;
        QTest::newRow("random run") << true;
    }
    void wholeVideoSmallerThanTheBuffer() {
        QFETCH(bool, random);
        BufferMB = 20;
        startRun(random);
        const QString file = random ? randomFile(1) : hitFile();
        QCOMPARE(player->MoviePlayer1->FileName(), file);
        QVERIFY(downloader::FinishedWell(file));
        QVERIFY(QFileInfo(file).size() < 20 * 1000000);
        QCOMPARE(PlayBusy, 1);
        QVERIFY(!Buffering);
        QVERIFY2(!labelTexts.contains(QStringLiteral("接続失敗・リトライ中")), qPrintable(labelTexts.join(u'|')));
        QTRY_VERIFY_WITH_TIMEOUT(player->MoviePlayer1->PlayProgress() != 0, 60000);
        player->MoviePlayer1->Stop();
    }

    // A ranking without the plain variant leaves the pool empty: the run asks
    // for the member top page, finds no link and ends; the next run reads the
    // ranking again and, with a good one, plays.
    void rankingWithoutPlainVariants() {
        QVERIFY(!service->control(QStringLiteral("set?no_plain_ranking=1")).isEmpty());
        main->Text2->setText(QStringLiteral("前の曲"));
        main->PlayRandom();
        QCOMPARE(pagesAsked(), QStringList({QStringLiteral("ranking.php"), QString()}));
        QVERIFY(main->RandomPool()[1].isEmpty());
        QCOMPARE(PlayBusy, 0);
        QCOMPARE(main->Text2->text(), QString());
        QCOMPARE(RandomCount, 1);
        QVERIFY(!downloaderRuns());
        QVERIFY(!QFileInfo::exists(randomFile(1)));

        QVERIFY(!service->control(QStringLiteral("reset")).isEmpty());
        service->clearLog();
        main->PlayRandom();
        QCOMPARE(pagesAsked().value(0), QStringLiteral("ranking.php"));
        QCOMPARE(player->MoviePlayer1->FileName(), randomFile(2));
        QCOMPARE(PlayBusy, 1);
        player->MoviePlayer1->Stop();
    }

    // A download that never grows, or that brings a page the player cannot
    // play in place of the video: connecting, progress at 0, the retry with
    // Buffering set, then the run gives up and the downloader is ended; the
    // player is given nothing. The next run still plays.
    void stallRetryGiveUp_data() {
        QTest::addColumn<QString>("fault");
        QTest::newRow("download stalls") << QStringLiteral("stall_after=1");
        QTest::newRow("downloader cannot start") << QString();
        QTest::newRow("a page in place of the video") << QStringLiteral("html_download=1");
    }
    void stallRetryGiveUp() {
        QFETCH(QString, fault);
        if (fault.isEmpty()) qputenv("VELMORA_DOWNLOADER", (env->root() + QStringLiteral("/no-such-dir/Fennix")).toUtf8());
        else QVERIFY(!service->control(QStringLiteral("set?") + fault).isEmpty());
        bool bufferingInRetry = false;
        QTimer watch;
        connect(&watch, &QTimer::timeout, this, [&] {
            if (player->Label2->text() == QStringLiteral("接続失敗・リトライ中") && Buffering) bufferingInRetry = true;
        });
        watch.start(5);
        main->PlayRandom();
        watch.stop();

        const int connecting = int(labelTexts.indexOf(QStringLiteral("接続しています")));
        const int retry = int(labelTexts.indexOf(QStringLiteral("接続失敗・リトライ中"), connecting));
        QVERIFY2(connecting >= 0 && retry > connecting, qPrintable(labelTexts.join(u'|')));
        // A download that does not grow shows 0 per cent in each attempt for
        // as long as it waits (a page that came whole is judged at once).
        if (!fault.startsWith(QLatin1String("html"))) {
            const QString zero = QStringLiteral("ランダム再生中   0%　選曲してください");
            const int firstZero = int(labelTexts.indexOf(zero, connecting));
            QVERIFY2(firstZero > connecting && retry > firstZero && labelTexts.indexOf(zero, retry) > retry,
                     qPrintable(labelTexts.join(u'|')));
        }
        QVERIFY(bufferingInRetry);
        QCOMPARE(PlayBusy, 0);
        QVERIFY(!Buffering);
        QCOMPARE(player->Label2->text(), QString());
        QVERIFY(!player->Animation1->isVisible());
        QVERIFY(player->MoviePlayer1->isVisible());
        QCOMPARE(player->MoviePlayer1->FileName(), QString());
        QTRY_VERIFY_WITH_TIMEOUT(!downloaderRuns(), 60000);

        qunsetenv("VELMORA_DOWNLOADER");
        QVERIFY(!service->control(QStringLiteral("reset")).isEmpty());
        main->PlayRandom();
        QCOMPARE(player->MoviePlayer1->FileName(), randomFile(2));
        QCOMPARE(PlayBusy, 1);
        player->MoviePlayer1->Stop();
    }

    // Fifteen idle seconds with an empty queue: the player window's watchdog
    // starts random play.
    void idleWatchdogStartsRandomPlay() {
        player->Timer1->start();
        QTRY_COMPARE_WITH_TIMEOUT(player->MoviePlayer1->FileName(), randomFile(1), 90000);
        QTRY_VERIFY_WITH_TIMEOUT(PlayBusy == 1 && !Buffering, 30000);
        QVERIFY(RandomPlaying);
        QVERIFY(main->Slider1->isHidden());
        player->Timer1->stop();
        player->MoviePlayer1->Stop();
    }

    // Keys pressed while a song start waits run their bindings inside it; the
    // start that Play/Skip makes inside the wait wins, and nothing hangs.
    void keysDuringASongStart() {
        main->KeyPreview = true;
        main->activateWindow();
        main->txtDummy->setFocus();
        QTRY_VERIFY_WITH_TIMEOUT(main->isActiveWindow() && main->txtDummy->hasFocus(), 60000);
        QVERIFY(!service->control(QStringLiteral("set?stall_after=200000")).isEmpty());
        main->List1->clear();
        main->List1->addItem(QStringLiteral("あおい空 [桜井ミホ]"));
        main->List1->addItem(kHitLine);
        ResultCodes[0] = QStringLiteral("streaming.php?code=100001&amp;type=B0000");
        ResultCodes[1] = kHitLink;
        main->Text2->setText(QStringLiteral("あおい空 [桜井ミホ]"));
        CurrentCode = ResultCodes[0];
        bool pressed = false;
        QTimer watch;
        connect(&watch, &QTimer::timeout, this, [&] {
            if (pressed || !player->Label2->text().startsWith(QStringLiteral("バッファ中"))) return;
            pressed = true;
            QVERIFY(!service->control(QStringLiteral("reset")).isEmpty());
            // Keypad 2 moves the focus to the result list: each key goes where the focus is then.
            for (const Qt::Key key : {Qt::Key_Plus, Qt::Key_2, Qt::Key_2, Qt::Key_5, Qt::Key_Asterisk}) {
                QWidget* focus = QApplication::focusWidget();
                QVERIFY(focus);
                QTest::keyClick(focus, key, Qt::KeypadModifier);
            }
        });
        watch.start(5);
        main->Command1_Click();
        watch.stop();
        QVERIFY(pressed);
        // Keypad 5 queued the second line (a start was buffering); "*" skipped to it.
        QCOMPARE(player->MoviePlayer1->FileName(), SaveFolder + QLatin1Char('/') + kHitName);
        QCOMPARE(main->Text2->text(), kHitLine);
        QCOMPARE(main->List2->count(), 0);
        QCOMPARE(PlayBusy, 1);
        QVERIFY(!Buffering);
        QCOMPARE(Pitch, 0);  // the song that plays started unshifted
        player->MoviePlayer1->Stop();
    }
};

QTEST_MAIN(TestRandom)
#include "tst_random.moc"
