// Choosing a hit, the queue, Play/Skip and the queue's pop-up menu on the real
// windows. Every song here has a copy in the cache, so a start plays at once
// with real libmpv and no network; "busy" states are set through the shared
// flags.
#include "mainwindow/ClickLabel.h"
#include "mainwindow/Form1.h"
#include "core/Shared.h"
#include "core/modIniEdit.h"
#include "platform/MoviePlayer.h"
#include "player/Form2.h"
#include "player/Slider.h"
#include "support/ModalAnswer.h"
#include "support/RawClient.h"
#include "support/RealInput.h"
#include "support/TestWindows.h"
#include "support/TestEnv.h"
#include "support/TestMedia.h"

#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QTcpServer>
#include <QTimer>
#include <QtTest>
#include <memory>

namespace {

// init() puts a copy of the clip in the cache for each of these, and playing() tries them in turn
// to name the current file. A letter left out, like the N used further down, therefore has no copy
// and cannot start from the cache.
const QStringList kSongs = {QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C"), QStringLiteral("D"),
                            QStringLiteral("X")};

// The link, the cache name and the checks must agree. Song A gives
// streaming.php?code=A1&amp;type=B0000 here and code=A1type=B0000.wmv in CacheNameOf(): the script
// name and the escaped ampersand drop out. If the two drift apart, the start no longer finds its
// copy.
QString LinkOf(const QString& song) {
    return QStringLiteral("streaming.php?code=") + song + QStringLiteral("1&amp;type=B0000");
}
QString LineOf(const QString& song) {
    return QStringLiteral("曲") + song + QStringLiteral(" [歌手]");
}
QString CacheNameOf(const QString& song) {
    return QStringLiteral("code=") + song + QStringLiteral("1type=B0000.wmv");
}
const QString kNoHits = QStringLiteral("見つかりませんでした");

}  // namespace

// Each test gets fresh windows, a fresh environment and reset globals from init(). A test then
// sets up the result list, the box and the queue with the helpers, calls a handler or clicks, and
// compares the box, the queue lines, the queue links and the player's file. A line and its link
// live in different places, a widget and a shared array, so the tests check both sides.
class TestQueue : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<TestEnv> env;
    std::unique_ptr<Form1> main;
    // Not deleted here. cleanup() clears it before the main window goes, so that no dangling
    // pointer is left between tests.
    Form2* player = nullptr;
    QString clip;

    // Results: one line per song of `songs`, links in ResultCodes.
    void showResults(const QStringList& songs) {
        main->List1->clear();
        // Row number and link index must stay equal, because the handler looks up the link of the
        // row it chose. The no-hit line takes a row as well but leaves its link slot as it was.
        for (int i = 0; i < songs.size(); ++i) {
            if (songs[i] == kNoHits) {
                main->List1->addItem(kNoHits);
                continue;
            }
            main->List1->addItem(LineOf(songs[i]));
            ResultCodes[i] = LinkOf(songs[i]);
        }
    }
    void setQueue(const QStringList& songs) {
        main->List2->clear();
        // A failing QVERIFY leaves this helper but not the test that called it. The test is marked
        // as failed and its remaining lines still run.
        for (const QString& song : songs) QVERIFY(main->AppendToQueue(LineOf(song), LinkOf(song)));
    }
    QStringList queueLines() const { return Lines(main->List2); }
    // QueueCodes is a longer array of slots, of which the first count() belong to lines in the
    // list. Cutting there keeps leftovers in later slots out of the comparison.
    QStringList queueLinks() const { return QueueCodes.mid(0, main->List2->count()).toList(); }
    QStringList lines(const QStringList& songs) const {
        QStringList out;
        for (const QString& song : songs) out << LineOf(song);
        return out;
    }
    QStringList links(const QStringList& songs) const {
        QStringList out;
        for (const QString& song : songs) out << LinkOf(song);
        return out;
    }
    // The song the player was last given ("" when none).
    QString playing() const {
        const QString file = player->MoviePlayer1->FileName();
        for (const QString& song : kSongs)
            if (file == SaveFolder + QStringLiteral("/complete/") + CacheNameOf(song)) return song;
        return file;
    }
    // Sets the visible line and its link together, as a waiting song has both, and starts nothing.
    // An empty song clears both.
    void setBox(const QString& song) {
        main->Text2->setText(song.isEmpty() ? QString() : LineOf(song));
        CurrentCode = song.isEmpty() ? QString() : LinkOf(song);
    }

private slots:
    void initTestCase() {
        clip = testmedia::ToneVideo(60.0, 440);
        QVERIFY(!clip.isEmpty());
    }

    void init() {
        // The order matters. The environment comes before the windows that run in it, the globals
        // are reset because they outlive a test, and the save folder must be settled before the
        // copies go into its complete folder.
        env = std::make_unique<TestEnv>();
        ResetSharedState();
        player = MakeWindows(main, false);
        QVERIFY(player);
        QVERIFY(SettleSaveFolder(*env));
        for (const QString& song : kSongs)
            QVERIFY(QFile::copy(clip, SaveFolder + QStringLiteral("/complete/") + CacheNameOf(song)));
        WriteIni(QStringLiteral("Download"), QStringLiteral("UseCache"), QStringLiteral("1"));
        // A known starting value: the test of a song's end expects an underrun to raise it from 1
        // to 2.
        BufferMB = 1;
        // Away from the origin, so that a handler which moves the window to (0, 0) can be told
        // from one that left it alone.
        main->move(200, 150);
    }

    void cleanup() {
        // Undoes what choiceDuringTheEndOfASong() sets. It stands here because cleanup() runs even
        // when a failed check ends the test early.
        qunsetenv("VELMORA_SERVICE_URL");
        player = nullptr;
        // The windows go before the environment they were built in.
        main.reset();
        env.reset();
    }

    void chooseHit_data() {
        QTest::addColumn<int>("busy");
        QTest::addColumn<bool>("buffering");
        QTest::addColumn<QString>("box");
        QTest::addColumn<QStringList>("queue");
        QTest::addColumn<QString>("boxAfter");
        QTest::addColumn<QStringList>("queueAfter");
        QTest::addColumn<QString>("started");
        // The chosen hit is always X.
        QTest::newRow("idle, empty box: X into the box and started")
            << 0 << false << QString() << QStringList{} << QStringLiteral("X") << QStringList{} << QStringLiteral("X");
        // The waiting song has precedence: A keeps the box and starts, while X goes to the end of
        // the queue. With B already queued, as in the next row, the queue becomes [B, X].
        QTest::newRow("idle, A waiting: X queued, A started")
            << 0 << false << QStringLiteral("A") << QStringList{} << QStringLiteral("A") << QStringList{QStringLiteral("X")}
            << QStringLiteral("A");
        QTest::newRow("idle, A waiting, B queued: X after B, A started")
            << 0 << false << QStringLiteral("A") << QStringList{QStringLiteral("B")} << QStringLiteral("A")
            << QStringList{QStringLiteral("B"), QStringLiteral("X")} << QStringLiteral("A");
        QTest::newRow("a song plays: X appended") << 1 << false << QStringLiteral("A") << QStringList{QStringLiteral("B")}
                                                << QStringLiteral("A")
                                                << QStringList{QStringLiteral("B"), QStringLiteral("X")} << QString();
        QTest::newRow("a start buffers: X appended")
            << 0 << true << QStringLiteral("A") << QStringList{} << QStringLiteral("A") << QStringList{QStringLiteral("X")}
            << QString();
        // An empty box alone does not draw the hit in. While something is busy, X goes to the
        // queue and the box stays empty.
        QTest::newRow("busy, empty box: only queued") << 1 << false << QString() << QStringList{} << QString()
                                                     << QStringList{QStringLiteral("X")} << QString();
    }
    void chooseHit() {
        QFETCH(int, busy);
        QFETCH(bool, buffering);
        QFETCH(QString, box);
        QFETCH(QStringList, queue);
        QFETCH(QString, boxAfter);
        QFETCH(QStringList, queueAfter);
        QFETCH(QString, started);

        // X stands between two other songs, so a row or link that is off by one would show up as C
        // or D.
        showResults({QStringLiteral("C"), QStringLiteral("X"), QStringLiteral("D")});
        main->List1->setCurrentRow(1);
        setBox(box);
        setQueue(queue);
        // Set last, just before the click, so that the setup cannot disturb the flags. With either
        // of them set the handler has to queue and not start.
        PlayBusy = busy;
        Buffering = buffering;
        main->List1_Click();

        QCOMPARE(main->Text2->text(), boxAfter.isEmpty() ? QString() : LineOf(boxAfter));
        QCOMPARE(CurrentCode, boxAfter.isEmpty() ? QString() : LinkOf(boxAfter));
        QCOMPARE(queueLines(), lines(queueAfter));
        QCOMPARE(queueLinks(), links(queueAfter));
        QCOMPARE(playing(), started);
        // PlayIndex counts song starts from 0 after the reset, so 1 means exactly one start and 0
        // means none was even tried.
        QCOMPARE(PlayIndex, started.isEmpty() ? 0 : 1);
        if (!started.isEmpty()) {
            QCOMPARE(PlayBusy, 1);
            QVERIFY(player->MoviePlayer1->isVisible());
        }
        QCOMPARE(main->pos(), QPoint(0, 0));  // the window goes to its place after every real choice
        player->MoviePlayer1->Stop();
    }

    // Choices that are ignored altogether: nothing queued, nothing started,
    // not even the window moved.
    void ignoredChoices_data() {
        QTest::addColumn<QString>("what");
        QTest::newRow("the no-hit line") << QStringLiteral("nohit");
        QTest::newRow("keypad moving") << QStringLiteral("keypad");
        QTest::newRow("no line selected") << QStringLiteral("none");
        QTest::newRow("empty result list") << QStringLiteral("empty");
    }
    void ignoredChoices() {
        QFETCH(QString, what);
        if (what == QLatin1String("nohit")) {
            showResults({kNoHits});
            main->List1->setCurrentRow(0);
        } else if (what == QLatin1String("keypad")) {
            showResults({QStringLiteral("X")});
            main->List1->setCurrentRow(0);
            // The line stays selected here, so the moving flag alone must be what makes the
            // handler ignore the choice.
            main->SetKeypadMoving(true);
        } else if (what == QLatin1String("none")) {
            showResults({QStringLiteral("X"), QStringLiteral("C")});
            // There are lines and links but no selection. The handler must not fall back on the
            // first row.
            main->List1->clearSelection();
        } else {
            main->List1->clear();
        }
        main->List1_Click();
        QCOMPARE(main->Text2->text(), QString());
        QCOMPARE(main->List2->count(), 0);
        QCOMPARE(PlayIndex, 0);
        QCOMPARE(playing(), QString());
        QCOMPARE(main->pos(), QPoint(200, 150));
    }

    // The highest-numbered selected line is the choice.
    void lastSelectedLineIsChosen() {
        showResults({QStringLiteral("C"), QStringLiteral("X"), QStringLiteral("D")});
        main->List1->item(0)->setSelected(true);
        main->List1->item(2)->setSelected(true);
        // With a song taken as playing, the choice lands in the queue, where its line and link can
        // be read without a start. Rows 0 and 2 are selected, so D is expected and not C.
        PlayBusy = 1;
        main->List1_Click();
        QCOMPARE(queueLines(), lines({QStringLiteral("D")}));
        QCOMPARE(queueLinks(), links({QStringLiteral("D")}));
    }

    void chooseHitDuringRandomPlay_data() {
        QTest::addColumn<bool>("randomBuffering");
        QTest::newRow("random song plays") << false;
        QTest::newRow("random start waits for its buffer") << true;
    }
    // Random play gives way to a choice, unlike a normal song. With PlayBusy at 1 a hit would
    // otherwise be queued, but here X starts at once. If the random start is still buffering, X is
    // queued and SkipRequest is left set for the waiting start to see.
    void chooseHitDuringRandomPlay() {
        QFETCH(bool, randomBuffering);
        RandomPlaying = true;
        PlayBusy = 1;
        Buffering = randomBuffering;
        main->Slider1->hide();
        showResults({QStringLiteral("X")});
        main->List1->setCurrentRow(0);
        main->List1_Click();
        QVERIFY(!RandomPlaying);
        // isHidden() reports the slider's own state. isVisible() would also be false whenever the
        // window around it is not shown.
        QVERIFY(!main->Slider1->isHidden());
        QVERIFY(SkipRequest);
        if (randomBuffering) {
            QCOMPARE(queueLines(), lines({QStringLiteral("X")}));
            QCOMPARE(playing(), QString());
        } else {
            QCOMPARE(main->List2->count(), 0);
            QCOMPARE(playing(), QStringLiteral("X"));
            QCOMPARE(main->Text2->text(), LineOf(QStringLiteral("X")));
        }
        player->MoviePlayer1->Stop();
    }

    void playSkip_data() {
        QTest::addColumn<int>("busy");
        QTest::addColumn<QString>("box");
        QTest::addColumn<QStringList>("queue");
        QTest::addColumn<QString>("boxAfter");
        QTest::addColumn<QStringList>("queueAfter");
        QTest::addColumn<QString>("started");
        QTest::addColumn<bool>("skipRequest");
        QTest::newRow("plays, queue [A, B]: A starts, [B] left")
            << 1 << QStringLiteral("D") << QStringList{QStringLiteral("A"), QStringLiteral("B")} << QStringLiteral("A")
            << QStringList{QStringLiteral("B")} << QStringLiteral("A") << true;
        // Play/Skip on an idle player is a plain start when a song waits in the box: B stays
        // queued and no skip is requested. In the next row the box is empty, so B is taken from
        // the queue and SkipRequest ends up set.
        QTest::newRow("idle, A waiting, [B]: A starts, queue untouched")
            << 0 << QStringLiteral("A") << QStringList{QStringLiteral("B")} << QStringLiteral("A")
            << QStringList{QStringLiteral("B")} << QStringLiteral("A") << false;
        QTest::newRow("idle, empty box, [B]: B starts")
            << 0 << QString() << QStringList{QStringLiteral("B")} << QStringLiteral("B") << QStringList{}
            << QStringLiteral("B") << true;
        QTest::newRow("plays, nothing queued: stop, box emptied")
            << 1 << QStringLiteral("D") << QStringList{} << QString() << QStringList{} << QString() << true;
    }
    void playSkip() {
        QFETCH(int, busy);
        QFETCH(QString, box);
        QFETCH(QStringList, queue);
        QFETCH(QString, boxAfter);
        QFETCH(QStringList, queueAfter);
        QFETCH(QString, started);
        QFETCH(bool, skipRequest);

        // A flag alone would not do here, since the row with an empty queue checks that a running
        // song really stops.
        if (busy) {
            // Something really plays: D from the cache.
            setBox(QStringLiteral("D"));
            main->Command1_Click();
            QCOMPARE(playing(), QStringLiteral("D"));
            // The file name is set before playback gets going. Waiting for progress makes the
            // later return to 0 proof of a stop.
            QTRY_VERIFY_WITH_TIMEOUT(player->MoviePlayer1->PlayProgress() != 0, 60000);
            QCOMPARE(PlayIndex, 1);
        }
        setBox(box);
        setQueue(queue);
        // 1 after the busy setup and 0 when idle, so the checks below compare against this value
        // and not a fixed number.
        const int indexBefore = PlayIndex;
        const QString codeBefore = CurrentCode;
        main->Label6_Click();

        QCOMPARE(main->Text2->text(), boxAfter.isEmpty() ? QString() : LineOf(boxAfter));
        QCOMPARE(queueLines(), lines(queueAfter));
        QCOMPARE(queueLinks(), links(queueAfter));
        QCOMPARE(SkipRequest, skipRequest);
        if (started.isEmpty()) {
            QCOMPARE(PlayIndex, indexBefore);
            QCOMPARE(CurrentCode, codeBefore);  // a stop keeps the old song's link
            // Polled, because the player need not report the stop by the time the handler returns.
            QTRY_COMPARE_WITH_TIMEOUT(player->MoviePlayer1->PlayProgress(), 0.0, 60000);
        } else {
            QCOMPARE(PlayIndex, indexBefore + 1);
            QCOMPARE(playing(), started);
            QCOMPARE(CurrentCode, LinkOf(started));
        }
        player->MoviePlayer1->Stop();
    }

    // A song has ended (A, played from the cache) and the end's completeness
    // test or its underrun message is still under way: the song that ended no
    // longer waits, so a hit, Play/Skip or a remote choice made then starts
    // the chosen song at once, and the end neither restarts A nor cuts off or
    // replaces what the choice started. Real clicks where the window takes
    // them; the message box blocks the main window, so there the handlers run
    // as the keypad would run them, and the remote page works as ever.
    void choiceDuringTheEndOfASong_data() {
        QTest::addColumn<bool>("underrun");   // the ended song's download was still growing
        QTest::addColumn<QString>("choice");  // "hit", "Play/Skip" or "remote"
        QTest::addColumn<QStringList>("queue");
        QTest::addColumn<QString>("chosen");   // the hit line chosen: X, or N (no copy, no download link)
        QTest::addColumn<QString>("started");  // what plays in the end ("" for nothing)
        QTest::addColumn<int>("starts");       // song starts made after A's
        QTest::addColumn<QStringList>("queueAfter");
        const QStringList b{QStringLiteral("B")};
        const QString x = QStringLiteral("X");
        const QString hit = QStringLiteral("hit");
        const QString playSkip = QStringLiteral("Play/Skip");
        const QString remote = QStringLiteral("remote");
        for (const bool underrun : {false, true}) {
            const char* when = underrun ? "underrun message" : "completeness test";
            // The loop runs twice and adds four rows each time, with the phase put into the row
            // name. With the row after it that makes nine.
            QTest::addRow("%s, hit, [B]", when) << underrun << hit << b << x << x << 1 << b;
            QTest::addRow("%s, Play/Skip, [B]", when)
                << underrun << playSkip << b << x << QStringLiteral("B") << 1 << QStringList{};
            QTest::addRow("%s, Play/Skip, nothing queued", when)
                << underrun << playSkip << QStringList{} << x << QString() << 0 << QStringList{};
            QTest::addRow("%s, remote hit, [B]", when) << underrun << remote << b << x << x << 1 << b;
        }
        // The chosen hit's start comes to nothing: the end goes on with the queue.
        QTest::addRow("completeness test, hit without a download link, [B]")
            << false << hit << b << QStringLiteral("N") << QStringLiteral("B") << 2 << QStringList{};
    }
    // Plays A, stops it, then calls the end handler by hand. That handler waits in an event loop,
    // and the choice is made from inside the wait: by a timer during the completeness test, or
    // from the message box after an underrun. The checks run once the handler has returned, so
    // they see what the end and the choice made of each other.
    void choiceDuringTheEndOfASong() {
        QFETCH(bool, underrun);
        QFETCH(QString, choice);
        QFETCH(QStringList, queue);
        QFETCH(QString, chosen);
        QFETCH(QString, started);
        QFETCH(int, starts);
        QFETCH(QStringList, queueAfter);
        // N has no copy in the cache, and its streaming page does not come:
        // nothing listens where the service would be.
        QTcpServer closed;
        // Listening for a moment gets a free port number from the system. After the close nothing
        // answers there, so N's page request fails on this machine without touching a network.
        QVERIFY(closed.listen(QHostAddress::LocalHost));
        qputenv("VELMORA_SERVICE_URL", QStringLiteral("http://127.0.0.1:%1/").arg(closed.serverPort()).toUtf8());
        closed.close();
        RealInput mouse;
        QVERIFY(mouse.isOpen());
        main->move(0, 0);  // clear of the player window
        main->show();
        // Real clicks go to screen positions. They would miss if sent before the window system has
        // put the window where Qt believes it is.
        QTRY_COMPARE_WITH_TIMEOUT(mouse.windowNamed(main->windowTitle()), main->geometry(), 60000);
        main->InitWebServer();
        QVERIFY(main->RemotePort() > 0);

        setBox(QStringLiteral("A"));
        main->Command1_Click();
        QCOMPARE(playing(), QStringLiteral("A"));
        QTRY_VERIFY_WITH_TIMEOUT(player->MoviePlayer1->PlayProgress() != 0, 60000);
        player->MoviePlayer1->Stop();
        showResults({QStringLiteral("C"), chosen});
        // The hit handler called directly takes the selected line, so the chosen song must be
        // selected beforehand. Row 1 is also the row that the real click aims at.
        main->List1->setCurrentRow(1);
        setQueue(queue);
        // The number of A's start. Any later start raises PlayIndex above it, which serves both as
        // a signal while waiting and as the base for the final count.
        const int endedStart = PlayIndex;
        // Where A's download would lie; growing during the test, it ended too early.
        const QString download = SaveFolder + QLatin1Char('/') + PlayFiles[endedStart];

        // Declared outside the lambda so that the connection lives on after the choice has been
        // made.
        std::unique_ptr<RawClient> phone;
        const auto choose = [&](bool realInput) {
            if (choice == QLatin1String("remote")) {
                phone = std::make_unique<RawClient>(quint16(main->RemotePort()));
                // The remote page names a hit by its text and not its row, so the form carries the
                // whole line together with the button's caption.
                phone->send(RemotePost("S1=" + RemoteFormValue(LineOf(chosen)) +
                                       "&B3=" + RemoteFormValue(QStringLiteral("追加/Play/Skip"))));
                QTRY_VERIFY_WITH_TIMEOUT(phone->closed, 60000);  // answered once the action is done
                return;
            }
            const bool hit = choice == QLatin1String("hit");
            // Calls the slot directly, for the case where the open message box keeps mouse input
            // from the main window.
            if (!realInput) {
                hit ? main->List1_Click() : main->Label6_Click();
                return;
            }
            // An item's rectangle is relative to the list's viewport and not to the list, so the
            // mapping to the screen has to start from the viewport.
            const QPoint at = hit ? main->List1->viewport()->mapToGlobal(
                                        main->List1->visualItemRect(main->List1->item(1)).center())
                                  : main->Label6->mapToGlobal(main->Label6->rect().center());
            mouse.click(at);
            // Taken in by the end's own wait: something starts, or Play/Skip stops.
            QTRY_VERIFY_WITH_TIMEOUT(PlayIndex != endedStart || SkipRequest, 60000);
        };
        bool choseInTheTest = false;
        // A zero timer fires when an event loop next runs, and the first one to do so is the wait
        // inside MoviePlayer1_PlayEnd(). If the end never waited, choseInTheTest would stay false
        // and the check after the call would fail.
        QTimer::singleShot(0, this, [&] {
            // Inside the completeness test's first wait.
            if (underrun) {
                // The 1000 bytes make the file grow while the test watches it, which leads the end
                // to take the download as unfinished and to show the message.
                QFile file(download);
                QVERIFY(file.open(QIODevice::Append));
                file.write(QByteArray(1000, 'v'));
                return;
            }
            choose(true);
            choseInTheTest = true;
        });
        bool choseInTheMessage = false;
        if (underrun)
            AnswerNextModal(
                [&](QWidget* modal) {
                    auto* box = qobject_cast<QMessageBox*>(modal);
                    QVERIFY(box);
                    // The choice must come before the OK click. Once the box closes, the end goes
                    // on, and the choice would no longer fall into it.
                    choose(false);
                    choseInTheMessage = true;
                    box->button(QMessageBox::Ok)->click();
                },
                60000);

        player->MoviePlayer1_PlayEnd();

        QVERIFY(underrun ? choseInTheMessage : choseInTheTest);
        // An underrun raises the buffer by one, from 1 to 2, even though a choice was made during
        // the message.
        QCOMPARE(BufferMB, underrun ? 2 : 1);
        // For the hit N the count is 2: N's start is counted although it comes to nothing, and
        // then the end starts B from the queue. Elsewhere a second start would mean that A was
        // restarted or the chosen song replaced.
        QCOMPARE(PlayIndex, endedStart + starts);
        QCOMPARE(main->Text2->text(), started.isEmpty() ? QString() : LineOf(started));
        QCOMPARE(queueLines(), lines(queueAfter));
        QCOMPARE(queueLinks(), links(queueAfter));
        if (started.isEmpty()) {
            QCOMPARE(PlayBusy, 0);
            QVERIFY(player->timMessage->isActive());  // idle again
        } else {
            QCOMPARE(playing(), started);
            QCOMPARE(CurrentCode, LinkOf(started));
            QCOMPARE(PlayBusy, 1);
            // The right file name is not enough. Progress shows that the end did not stop the
            // chosen song after it had started.
            QTRY_VERIFY_WITH_TIMEOUT(player->MoviePlayer1->PlayProgress() != 0, 60000);
        }
        player->MoviePlayer1->Stop();
    }

    // Past the 5000 slots of PlayFiles the slots are used again from 1.
    void startsPastTheLastSlot() {
        PlayIndex = 5000;
        setBox(QStringLiteral("A"));
        main->Command1_Click();
        QCOMPARE(PlayIndex, 5001);
        // PlayIndex itself goes on to 5001 and only the slot wraps round: start 5001 writes its
        // name to slot 1 and the array does not grow.
        QCOMPARE(PlayFiles[1], CacheNameOf(QStringLiteral("A")));
        QCOMPARE(PlayFiles.size(), kPlayFilesMax + 1);
        QCOMPARE(playing(), QStringLiteral("A"));
        player->MoviePlayer1->Stop();
    }

    // Deleting the middle of [A, B, C] keeps each song with its own link.
    void deleteMiddleEntry() {
        setQueue({QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C")});
        main->List2->setCurrentRow(1);
        main->MDelete_Click();
        QCOMPARE(queueLines(), lines({QStringLiteral("A"), QStringLiteral("C")}));
        // Taking the head moves line and link into the box and CurrentCode together. A deletion
        // that removed B's line but not its link would give C's line with B's link at the second
        // take.
        QVERIFY(main->TakeQueueHead());
        QCOMPARE(CurrentCode, LinkOf(QStringLiteral("A")));
        QCOMPARE(main->Text2->text(), LineOf(QStringLiteral("A")));
        QVERIFY(main->TakeQueueHead());
        QCOMPARE(CurrentCode, LinkOf(QStringLiteral("C")));
        QCOMPARE(main->Text2->text(), LineOf(QStringLiteral("C")));
        // An empty queue returns false and leaves CurrentCode alone, so C's link is still there.
        QVERIFY(!main->TakeQueueHead());
        QCOMPARE(CurrentCode, LinkOf(QStringLiteral("C")));
    }

    void deleteWithoutSelectionDoesNothing() {
        setQueue({QStringLiteral("A"), QStringLiteral("B")});
        // Row -1 takes the current line away, and a deletion must not treat that as the first or
        // last entry.
        main->List2->setCurrentRow(-1);
        main->MDelete_Click();
        QCOMPARE(queueLines(), lines({QStringLiteral("A"), QStringLiteral("B")}));
        QCOMPARE(queueLinks(), links({QStringLiteral("A"), QStringLiteral("B")}));
    }

    // 501 songs fit; the 502nd is left out and the program goes on.
    void fullQueue() {
        // The bound is inclusive: the slots run from 0 to kQueueCodesMax, which gives the 501
        // lines checked next.
        for (int i = 0; i <= kQueueCodesMax; ++i)
            QVERIFY(main->AppendToQueue(QStringLiteral("line %1").arg(i), QStringLiteral("link %1").arg(i)));
        QCOMPARE(main->List2->count(), 501);
        showResults({QStringLiteral("X")});
        main->List1->setCurrentRow(0);
        // Makes the hit go to the queue, where there is no room for it, and not to the player.
        PlayBusy = 1;
        main->List1_Click();
        QCOMPARE(main->List2->count(), 501);
        QCOMPARE(main->List2->item(500)->text(), QStringLiteral("line 500"));
        QCOMPARE(QueueCodes[500], QStringLiteral("link 500"));
        QVERIFY(main->TakeQueueHead());
        QCOMPARE(CurrentCode, QStringLiteral("link 0"));
        // Taking the head moves the links down by one, so link 500 goes from slot 500 to 499. That
        // leaves slot 500 free, and the next append puts X there.
        QCOMPARE(QueueCodes[499], QStringLiteral("link 500"));
        QVERIFY(main->AppendToQueue(LineOf(QStringLiteral("X")), LinkOf(QStringLiteral("X"))));
        QCOMPARE(QueueCodes[500], LinkOf(QStringLiteral("X")));
    }

    // The pop-up opens on the release of the right button alone.
    void queueMenu_data() {
        QTest::addColumn<int>("button");
        QTest::addColumn<bool>("opens");
        QTest::newRow("left") << int(Qt::LeftButton) << false;
        QTest::newRow("middle") << int(Qt::MiddleButton) << false;
        QTest::newRow("right") << int(Qt::RightButton) << true;
    }
    void queueMenu() {
        QFETCH(int, button);
        QFETCH(bool, opens);
        main->show();
        QVERIFY(QTest::qWaitForWindowExposed(main.get()));
        setQueue({QStringLiteral("A")});
        // Sent to the viewport, which is what receives mouse events in a list widget. The call
        // returns after press and release, so the menu must open without blocking: a menu running
        // its own loop would hold the test here.
        QTest::mouseClick(main->List2->viewport(), Qt::MouseButton(button), {}, QPoint(10, 5));
        QCOMPARE(main->MPop1->isVisible(), opens);
        // An open pop-up would take the input of whatever comes next. For the buttons that open
        // nothing this has no effect.
        main->MPop1->hide();
    }
};

// Supplies main() with a QApplication, which the widgets need, and runs the private slots. The moc
// include after it is needed because the Q_OBJECT class is defined in a source file and not in a
// header.
QTEST_MAIN(TestQueue)
#include "tst_queue.moc"
