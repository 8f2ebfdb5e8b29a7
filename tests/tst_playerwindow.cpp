// The player window on a real screen under Xvfb: layout, idle prompt,
// full screen, dragging, focus hand-back and key control.
#include "mainwindow/ClickLabel.h"
#include "mainwindow/Form1.h"
#include "core/Shared.h"
#include "platform/Animation.h"
#include "platform/MoviePlayer.h"
#include "player/Form2.h"
#include "player/PlayerLayout.h"
#include "support/RealInput.h"
#include "support/TestEnv.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QtTest>
#include <memory>

namespace {
// Draws the button's icon at the picture's own size and compares the pixels. The detour through
// QImage is needed because QPixmap has no comparison by content.
bool ShowsPicture(QPushButton* button, const QPixmap& picture) {
    return button->icon().pixmap(picture.size()).toImage() == picture.toImage();
}

// Counts the mouse events Qt delivers to widgets, so a test knows when the
// display server's input has arrived.
class DeliveredMouse : public QObject {
public:
    // Installed on the application, the filter sees events for every object in the main thread. Qt
    // removes it by itself when this object is destroyed.
    DeliveredMouse() { qApp->installEventFilter(this); }
    int releases = 0;
    int doubleClicks = 0;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        // Qt hands a mouse event to the native window object before it reaches the widget.
        // Counting widgets only leaves that first delivery out.
        if (watched->isWidgetType()) {
            if (event->type() == QEvent::MouseButtonRelease) ++releases;
            if (event->type() == QEvent::MouseButtonDblClick) ++doubleClicks;
        }
        // Returning false lets the event go on to its receiver, so the counting does not change
        // the behaviour under test.
        return false;
    }
};
}  // namespace

// Drives a real Form2, created on top of a real Form1, and checks its visible state, its timers
// and the shared Pitch. Both windows are built anew for each test and each data row. Most tests
// emit the video's signals or call handlers directly, which needs no pointer; realMouse sends
// input through the display server instead. Signal coordinates and layout values are in units of
// 1/15 pixel, widget geometry is in pixels. The 60000 ms limits are upper bounds: the QTRY macros
// go on as soon as the condition holds.
class TestPlayerWindow : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<TestEnv> env;
    std::unique_ptr<Form1> main;
    std::unique_ptr<Form2> player;

private slots:
    // The order matters: the environment comes first, then the shared state, because tests here
    // change the globals Pitch and RandomPlaying, and then the windows. Form2 is given a pointer
    // to Form1, so Form1 must exist before it.
    void init() {
        env = std::make_unique<TestEnv>();
        ResetSharedState();
        main = std::make_unique<Form1>();
        player = std::make_unique<Form2>(main.get());
        player->Form_Load();
        player->show();
        QVERIFY(QTest::qWaitForWindowExposed(player.get()));
    }

    // Takes things down in the reverse order of init, so the player goes before the main window it
    // was given and both go before the environment. Qt Test also calls this after a failed test.
    void cleanup() {
        player.reset();
        main.reset();
        env.reset();
    }

    void layoutAtDesignSize() {
        // 12000 x 6750 units are 800 x 450 pixels. The function gets nothing but the size, so the
        // numbers can be checked without looking at the window. The positions stay in units, and
        // 7450 is not a whole number of pixels; only the video size comes back in pixels.
        const PlayerLayout layout = ComputePlayerLayout(12000, 6750);
        QCOMPARE(layout.keyButtons[0].left(), 9435);
        QCOMPARE(layout.keyButtons[1].left(), 10050);
        QCOMPARE(layout.keyButtons[2].left(), 11385);
        for (const QRect& button : layout.keyButtons) QCOMPARE(button.top(), 6255);
        QCOMPARE(layout.mainWindowButton.topLeft(), QPoint(7450, 6255));
        QCOMPARE(layout.fullScreenButton.topLeft(), QPoint(0, 6255));
        QCOMPARE(layout.animation.left(), 525);
        QCOMPARE(layout.messageLabel.left(), 2340);
        QCOMPARE(layout.videoWidthPx, 800);
        QCOMPARE(layout.videoHeightPx, 450);
    }

    void windowAtStart() {
        QCOMPARE(player->size(), QSize(800, 450));
        QVERIFY(!player->MoviePlayer1->isVisible());
        QVERIFY(!player->Animation1->isVisible());
        QVERIFY(!player->Command2->isVisible());
        QVERIFY(!player->Command3->isVisible());
        for (QPushButton* button : player->Command1) QVERIFY(button->isVisible());
        // Left to right: key down, key display, key up, in the bottom-right corner.
        QCOMPARE(player->Command1[2]->geometry().right(), 799);
        QVERIFY(player->Command1[0]->x() < player->Command1[1]->x());
        QVERIFY(player->Command1[1]->x() < player->Command1[2]->x());
        QCOMPARE(player->Command1[0]->geometry().bottom(), 449);
        QVERIFY(main->timFocus->isActive());  // every layout hands the focus back
    }

    void idlePrompt_data() {
        QTest::addColumn<bool>("randomPlaying");
        QTest::newRow("nothing plays") << false;
        QTest::newRow("random play") << true;
    }

    void idlePrompt() {
        QFETCH(bool, randomPlaying);
        RandomPlaying = randomPlaying;
        // Hidden first, so that a visible label afterwards can only come from the timer handler
        // called next.
        player->Label2->hide();
        player->timMessage_Timer();
        if (randomPlaying) {
            QVERIFY(!player->Label2->isVisible());
            QVERIFY(!player->timMessage2->isActive());
            return;
        }
        QCOMPARE(player->Label2->text(), QStringLiteral("　　選曲してください"));
        QVERIFY(player->Label2->isVisible());
        // timMessage2 ends the prompt: when it fires, the label disappears and the timer stops
        // itself until the prompt is shown again.
        QVERIFY(player->timMessage2->isActive());
        QTRY_VERIFY_WITH_TIMEOUT(!player->Label2->isVisible(), 60000);
        QVERIFY(!player->timMessage2->isActive());
    }

    void doubleClickGuardOnVideo() {
        player->MoviePlayer1->show();
        emit player->MoviePlayer1->DblClick();
        // Arrives while m_DblClickLock is still set and must be ignored. Without the lock it would
        // undo the first switch at once.
        emit player->MoviePlayer1->DblClick();
        QVERIFY(player->Maximised());  // switched once, not back again
        QVERIFY(ShowsPicture(player->Command3, player->Image2[1]));
        QTRY_VERIFY_WITH_TIMEOUT(!player->m_DblClickLock, 60000);
        emit player->MoviePlayer1->DblClick();
        QVERIFY(!player->Maximised());
        QVERIFY(ShowsPicture(player->Command3, player->Image2[0]));
    }

    void fullScreenButtonShowsOnRealMovesOnly() {
        // The handler compares the position with the last one it saw, so a move event without a
        // real change must not bring up the button.
        emit player->MoviePlayer1->MouseMove(0, 0, 0, 0);  // no change from the start position
        QVERIFY(!player->Command3->isVisible());
        emit player->MoviePlayer1->MouseMove(0, 0, 150, 300);
        QVERIFY(player->Command3->isVisible());
        QTRY_VERIFY_WITH_TIMEOUT(!player->Command3->isVisible(), 60000);
    }

    void clickInFullScreenButtonCornerSwitches() {
        // (300, 6600) is pixel (20, 440), inside the bottom-left corner where the layout puts the
        // full screen button from 6255 downwards. Click carries no coordinates, so this move has
        // to come first to tell the window where the pointer is.
        emit player->MoviePlayer1->MouseMove(0, 0, 300, 6600);
        QVERIFY(player->Command3->isVisible());
        emit player->MoviePlayer1->Click();
        QVERIFY(player->Maximised());
    }

    void dragging() {
        const QPoint start = player->pos();
        emit player->MoviePlayer1->MouseDown(1, 0, 1500, 1500);
        // The distance from the point of the press counts: 1800 - 1500 = 300 units are 20 pixels,
        // and 1650 - 1500 = 150 units are 10.
        emit player->MoviePlayer1->MouseMove(1, 0, 1800, 1650);  // 20 x 10 pixels
        QTRY_COMPARE(player->pos(), start + QPoint(20, 10));
        emit player->MoviePlayer1->MouseUp(1, 0, 1800, 1650);
        QVERIFY(!player->m_Dragging);
        QVERIFY(main->timFocus->isActive());

        // In full screen the window cannot be dragged.
        player->Command3_Click();
        const QPoint full = player->pos();
        emit player->MoviePlayer1->MouseDown(1, 0, 1500, 1500);
        emit player->MoviePlayer1->MouseMove(1, 0, 3000, 3000);
        QCOMPARE(player->pos(), full);
    }

    // Real mouse input on each part of the window, in both window states: who
    // drags the window, and who switches full screen on a double-click.
    void realMouse_data() {
        QTest::addColumn<QString>("target");
        QTest::addColumn<bool>("fullScreen");
        QTest::addColumn<bool>("drags");
        QTest::addColumn<bool>("doubleClickSwitches");
        for (bool full : {false, true}) {
            const char* state = full ? "full screen" : "normal";
            QTest::addRow("window background, %s", state) << QStringLiteral("background") << full << !full << true;
            QTest::addRow("video, %s", state) << QStringLiteral("video") << full << !full << true;
            QTest::addRow("message label, %s", state) << QStringLiteral("label") << full << !full << false;
            QTest::addRow("loading animation, %s", state) << QStringLiteral("animation") << full << false << false;
        }
    }

    void realMouse() {
        QFETCH(QString, target);
        QFETCH(bool, fullScreen);
        QFETCH(bool, drags);
        QFETCH(bool, doubleClickSwitches);
        RealInput mouse;
        QVERIFY(mouse.isOpen());

        QWidget* widget = player.get();
        if (target == QLatin1String("video")) {
            widget = player->MoviePlayer1;
            widget->show();
        } else if (target == QLatin1String("label")) {
            widget = player->Label2;
            player->Label2->setText(QStringLiteral("　　選曲してください"));
            widget->show();
        } else if (target == QLatin1String("animation")) {
            widget = player->Animation1;
            widget->show();
        }
        if (fullScreen) {
            player->Command3_Click();
            QVERIFY(player->Maximised());
        }
        // The display server has the window where Qt placed it.
        QTRY_COMPARE_WITH_TIMEOUT(mouse.windowNamed(player->windowTitle()), player->geometry(), 60000);
        // Within the window background: a spot that no control covers.
        const QPoint local = widget == player.get() ? QPoint(20, 20) : widget->rect().center();
        // childAt gives null where no child lies, which is what the background case needs. In the
        // other cases it proves that the target itself is hit and not a control above it.
        QCOMPARE(player->childAt(widget->mapTo(player.get(), local)), widget == player.get() ? nullptr : widget);
        const QPoint at = widget->mapToGlobal(local);

        DeliveredMouse delivered;
        const QPoint start = player->pos();
        mouse.moveTo(at);
        mouse.press();
        mouse.moveTo(at + QPoint(30, 20));
        mouse.release();
        // Rows that must not drag expect the start position, which holds even before any input
        // arrives. Waiting for the release first makes the comparison below mean something.
        QTRY_VERIFY_WITH_TIMEOUT(delivered.releases > 0, 60000);
        QTRY_COMPARE_WITH_TIMEOUT(player->pos(), drags ? start + QPoint(30, 20) : start, 60000);
        QVERIFY(!player->m_Dragging);

        QTRY_COMPARE_WITH_TIMEOUT(mouse.windowNamed(player->windowTitle()), player->geometry(), 60000);
        // The drag may have moved the window, so the global point is worked out again once the
        // display server agrees on the new place.
        const QPoint again = widget->mapToGlobal(local);
        const bool wasFull = player->Maximised();
        const int releases = delivered.releases;
        mouse.doubleClick(again);
        // A double-click reaches Qt as press, release, double-click, release, hence two more
        // releases than before. Waiting for the last one makes sure that the whole sequence has
        // been handled.
        QTRY_VERIFY_WITH_TIMEOUT(delivered.doubleClicks > 0 && delivered.releases >= releases + 2, 60000);
        QCOMPARE(player->Maximised(), doubleClickSwitches ? !wasFull : wasFull);
    }

    void keyControl() {
        // Starting from 0, twelve steps reach the upper limit 12 and the thirteenth must change
        // nothing. The picture index is Pitch + 12, so 12 shows Image1[24] and -12 shows
        // Image1[0]. Image1[25] lies outside that range and follows when Timer3 fires.
        for (int i = 0; i < 13; ++i) player->PitchUp();
        QCOMPARE(Pitch, 12);
        QVERIFY(ShowsPicture(player->Command1[1], player->Image1[24]));
        QVERIFY(player->Timer3->isActive());
        QTRY_VERIFY_WITH_TIMEOUT(ShowsPicture(player->Command1[1], player->Image1[25]), 60000);

        // From 12, 24 steps reach -12; the other six must stop at the limit.
        for (int i = 0; i < 30; ++i) player->PitchDown();
        QCOMPARE(Pitch, -12);
        QVERIFY(ShowsPicture(player->Command1[1], player->Image1[0]));
    }

    void keyButtonIndices_data() {
        QTest::addColumn<int>("index");
        QTest::addColumn<int>("pitch");
        QTest::newRow("down") << 0 << 2;
        QTest::newRow("reset") << 1 << 0;
        QTest::newRow("up") << 2 << 4;
        QTest::newRow("other index resets") << 7 << 0;
        QTest::newRow("negative index resets") << -1 << 0;
    }

    void keyButtonIndices() {
        QFETCH(int, index);
        QFETCH(int, pitch);
        // Starting at 3 keeps the outcomes apart: one step down gives 2, one step up 4 and a reset
        // 0. Any index other than 0 and 2 resets.
        Pitch = 3;
        player->Command1_Click(index);
        QCOMPARE(Pitch, pitch);
    }

    // Index 2 belongs to pitch -10 and index 3 to -9, so the width drops from 43 to 33 where the
    // number loses a digit. Pitch 0, at index 12, has the narrowest picture, and Image1[25] has a
    // format of its own.
    void indicatorPictureSizes() {
        QCOMPARE(player->Image1[0].size(), QSize(43, 35));
        QCOMPARE(player->Image1[2].size(), QSize(43, 35));
        QCOMPARE(player->Image1[3].size(), QSize(33, 35));
        QCOMPARE(player->Image1[12].size(), QSize(29, 35));
        QCOMPARE(player->Image1[21].size(), QSize(33, 35));
        QCOMPARE(player->Image1[24].size(), QSize(43, 35));
        QCOMPARE(player->Image1[25].size(), QSize(88, 29));
        QCOMPARE(player->Image2[0].size(), QSize(48, 32));
        QCOMPARE(player->Image2[1].size(), QSize(51, 32));
    }
};

// Creates a full QApplication, which the widgets in these tests need; the windows are really
// shown, so a display must be available.
QTEST_MAIN(TestPlayerWindow)
#include "tst_playerwindow.moc"
