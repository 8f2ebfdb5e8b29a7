// The numeric keypad on the real main window: Qt's keys to key codes as a
// table, then real key presses and releases on the window with the focus where
// the focus keeper holds it, and what each key does.
#include "core/Shared.h"
#include "mainwindow/Form1.h"
#include "mainwindow/VirtualKeys.h"
#include "player/Form2.h"
#include "support/TestWindows.h"
#include "support/StartupHarness.h"
#include "support/TestEnv.h"

#include <QLineEdit>
#include <QListWidget>
#include <QRadioButton>
#include <QtTest>
#include <memory>

namespace {

// Checks first the bare translation of a Qt key plus modifiers to a key code, then the effect of a
// key sent to a live main window. Before each test or data row init() builds new windows over
// reset shared state and cleanup() takes them down again. The window tests prepare the lists and
// globals such as PlayBusy and Pitch, give txtDummy the focus, send the key, then read back both
// widgets and globals. The focus step comes last in the preparation, because tap() sends to
// whichever widget holds the focus at that moment.
const QStringList kLines = {QStringLiteral("曲A [歌手]"), QStringLiteral("曲B [歌手]"), QStringLiteral("曲C [歌手]")};

// Index of the chosen button in an option group, or -1 when neither is chosen, so a group left
// empty fails the comparison instead of passing as 0.
int Checked(const std::array<QRadioButton*, 2>& group) {
    return group[1]->isChecked() ? 1 : group[0]->isChecked() ? 0 : -1;
}

}  // namespace

// Qt Test calls init() and cleanup() around each data row, not just each test function, so no row
// sees the lists, queue or pitch of the row before.
class TestKeypad : public QObject {
    Q_OBJECT

private:
    // Declared in the order init() fills them: members are destroyed in reverse, so even without
    // cleanup() the windows go before the recorders and the environment goes last.
    std::unique_ptr<TestEnv> env;
    std::unique_ptr<ShellRecorder> shell;
    std::unique_ptr<ModalAnswerer> modals;
    std::unique_ptr<Form1> main;
    // Not owned here: set from MakeWindows() and nulled in cleanup() before the windows are
    // destroyed.
    Form2* player = nullptr;

    void focusKeeper() {
        main->activateWindow();
        main->txtDummy->setFocus();
        // Activation is granted by the window system some time after the request, so both
        // conditions are polled. hasFocus() is false while the window is inactive.
        QTRY_VERIFY_WITH_TIMEOUT(main->isActiveWindow() && main->txtDummy->hasFocus(), 60000);
    }

    // Fills List1 and ResultCodes in step: the code for row i sits at index i and carries the
    // number i + 1, so row 1 has code=2.
    void showResults(int current) {
        main->List1->clear();
        for (int i = 0; i < kLines.size(); ++i) {
            main->List1->addItem(kLines[i]);
            ResultCodes[i] = QStringLiteral("streaming.php?code=%1&amp;type=B0000").arg(i + 1);
        }
        // Set after the rows exist, since a row number beyond the list cannot become current. A
        // negative value leaves no line current.
        if (current >= 0) main->List1->setCurrentRow(current);
        else main->List1->setCurrentRow(-1);
    }

    // A key as the keyboard sends it: press, release, to whatever has the focus.
    static void tap(int key, bool keypad) {
        // Null when no window of the application is active; the check then fails the test before a
        // key is sent to nothing.
        QWidget* focus = QApplication::focusWidget();
        QVERIFY(focus);
        // Qt gives the digit 2 the same key value on both parts of the keyboard; this modifier is
        // the sole difference between them.
        const Qt::KeyboardModifiers modifiers = keypad ? Qt::KeypadModifier : Qt::NoModifier;
        QTest::keyClick(focus, Qt::Key(key), modifiers);
    }

    QStringList queueLines() const { return Lines(main->List2); }

private slots:
    void initTestCase() {
        // Set once, before any window exists. The .invalid domain is reserved and never resolves,
        // and keys() compares the opened address with this same variable.
        qputenv("VELMORA_HELP_URL", "http://help.velmora.invalid/Velmora_player_help.html");
    }

    // The environment and the state reset come first and the recorders before the windows, so
    // whatever the windows do while being built already meets them.
    void init() {
        env = std::make_unique<TestEnv>();
        ResetSharedState();
        shell = std::make_unique<ShellRecorder>();
        modals = std::make_unique<ModalAnswerer>();
        player = MakeWindows(main, true);
        QVERIFY(player);
        main->KeyPreview = true;
        focusKeeper();
        // Called directly instead of waiting for the timer, so that a later Opaque() of true can
        // be put down to the key under test.
        main->Timer1_Timer();  // at rest
    }

    // Runs after a failed row too. It undoes init() backwards, so the windows are gone before the
    // recorders and environment they were built under.
    void cleanup() {
        player = nullptr;
        main.reset();
        modals.reset();
        shell.reset();
        env.reset();
    }

    // The expected codes are the Windows virtual-key numbers; 0 stands for a key that has no code
    // here.
    void keyCodes_data() {
        QTest::addColumn<int>("key");
        QTest::addColumn<bool>("keypad");
        QTest::addColumn<int>("code");
        // Digit 7, for example, gives 96 + 7 = 103 from the keypad and 48 + 7 = 55 from the main
        // keyboard.
        for (int digit = 0; digit <= 9; ++digit) {
            QTest::addRow("keypad %d", digit) << int(Qt::Key_0) + digit << true << 96 + digit;
            QTest::addRow("main keyboard %d", digit) << int(Qt::Key_0) + digit << false << 48 + digit;
        }
        QTest::newRow("keypad *") << int(Qt::Key_Asterisk) << true << 106;
        QTest::newRow("keypad +") << int(Qt::Key_Plus) << true << 107;
        QTest::newRow("keypad -") << int(Qt::Key_Minus) << true << 109;
        // The keypad's decimal key yields a period or a comma depending on the keyboard layout, so
        // both must end in the same code.
        QTest::newRow("keypad . as period") << int(Qt::Key_Period) << true << 110;
        QTest::newRow("keypad . as comma") << int(Qt::Key_Comma) << true << 110;
        QTest::newRow("keypad /") << int(Qt::Key_Slash) << true << 111;
        QTest::newRow("keypad Enter") << int(Qt::Key_Enter) << true << 13;
        QTest::newRow("Return") << int(Qt::Key_Return) << false << 13;
        // The same Qt keys as the keypad rows above but without the keypad modifier: they must not
        // fall through to codes 106 to 111.
        QTest::newRow("main keyboard *") << int(Qt::Key_Asterisk) << false << 0;
        QTest::newRow("main keyboard +") << int(Qt::Key_Plus) << false << 0;
        QTest::newRow("main keyboard -") << int(Qt::Key_Minus) << false << 0;
        QTest::newRow("main keyboard .") << int(Qt::Key_Period) << false << 0;
        QTest::newRow("main keyboard /") << int(Qt::Key_Slash) << false << 0;
        QTest::newRow("keypad 5, Num Lock off") << int(Qt::Key_Clear) << true << 12;
        // With Num Lock off the key arrives as an arrow that still carries the keypad modifier. It
        // has to stay 38, the arrow's code, and not become 104, the code of keypad 8.
        QTest::newRow("keypad 8, Num Lock off") << int(Qt::Key_Up) << true << 38;
        QTest::newRow("F1") << int(Qt::Key_F1) << false << 112;
        QTest::newRow("F11") << int(Qt::Key_F11) << false << 122;
        QTest::newRow("F12") << int(Qt::Key_F12) << false << 123;
        QTest::newRow("letter") << int(Qt::Key_A) << false << 65;
        QTest::newRow("kana key") << int(Qt::Key_Kana_Lock) << false << 0;
    }
    void keyCodes() {
        QFETCH(int, key);
        QFETCH(bool, keypad);
        QFETCH(int, code);
        QCOMPARE(virtualkeys::FromQt(key, keypad ? Qt::KeypadModifier : Qt::NoModifier), code);
        // Shift, Ctrl and Alt change nothing.
        const Qt::KeyboardModifiers held = Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier;
        QCOMPARE(virtualkeys::FromQt(key, held | (keypad ? Qt::KeypadModifier : Qt::NoModifier)), code);
    }

    // An empty effect means none of the named ones. keys() checks all the effects in every row, so
    // a key that does something extra fails as surely as one that does too little.
    void keys_data() {
        QTest::addColumn<int>("key");
        QTest::addColumn<bool>("keypad");
        QTest::addColumn<int>("options");  // both option groups start with this element chosen
        QTest::addColumn<bool>("wakes");
        QTest::addColumn<bool>("imeReset");
        QTest::addColumn<QString>("effect");
        QTest::addColumn<int>("row");       // the result list's current line afterwards
        QTest::addColumn<int>("option1");
        QTest::addColumn<int>("option2");
        QTest::addColumn<int>("pitch");
        // The result list starts with line 1 current and selected, the key at +3,
        // a song playing (so a chosen hit is queued), the box holding "あい".
        QTest::newRow("keypad 0: clear, box focused") << int(Qt::Key_0) << true << 0 << true << true
                                                      << "cleared" << 1 << 0 << 0 << 3;
        QTest::newRow("keypad 1") << int(Qt::Key_1) << true << 0 << true << true << "" << 1 << 0 << 0 << 3;
        QTest::newRow("keypad 2: down") << int(Qt::Key_2) << true << 0 << true << true << "list" << 2 << 0 << 0 << 3;
        QTest::newRow("keypad 3") << int(Qt::Key_3) << true << 0 << true << true << "" << 1 << 0 << 0 << 3;
        QTest::newRow("keypad 4: singer") << int(Qt::Key_4) << true << 0 << true << true << "" << 1 << 1 << 0 << 3;
        QTest::newRow("keypad 5: hit chosen") << int(Qt::Key_5) << true << 0 << true << true << "queued" << 1 << 0 << 0
                                              << 3;
        QTest::newRow("keypad 6: partial") << int(Qt::Key_6) << true << 0 << true << true << "" << 1 << 0 << 1 << 3;
        // Starts with element 1 chosen, as the prefix row does: from element 0 the expected 0
        // would hold even if the key did nothing. Option1 goes 1 to 0 while Option2 stays at 1.
        QTest::newRow("keypad 7: title") << int(Qt::Key_7) << true << 1 << true << true << "" << 1 << 0 << 1 << 3;
        QTest::newRow("keypad 8: up") << int(Qt::Key_8) << true << 0 << true << true << "list" << 0 << 0 << 0 << 3;
        QTest::newRow("keypad 9: prefix") << int(Qt::Key_9) << true << 1 << true << true << "" << 1 << 1 << 0 << 3;
        QTest::newRow("keypad *: Play/Skip") << int(Qt::Key_Asterisk) << true << 0 << true << true << "skipped" << 1
                                             << 0 << 0 << 3;
        // The pitch keys are the ones that leave the window at rest. From 3, plus gives 4, minus
        // gives 2 and either decimal key gives 0.
        QTest::newRow("keypad +: key up") << int(Qt::Key_Plus) << true << 0 << false << true << "" << 1 << 0 << 0 << 4;
        QTest::newRow("keypad -: key down") << int(Qt::Key_Minus) << true << 0 << false << true << "" << 1 << 0 << 0
                                            << 2;
        QTest::newRow("keypad . (period): key 0") << int(Qt::Key_Period) << true << 0 << false << true << "" << 1 << 0
                                                  << 0 << 0;
        QTest::newRow("keypad . (comma): key 0") << int(Qt::Key_Comma) << true << 0 << false << true << "" << 1 << 0
                                                 << 0 << 0;
        QTest::newRow("keypad /") << int(Qt::Key_Slash) << true << 0 << true << true << "" << 1 << 0 << 0 << 3;
        QTest::newRow("F11: settings") << int(Qt::Key_F11) << false << 0 << true << false << "settings" << 1 << 0 << 0
                                       << 3;
        QTest::newRow("F12: help") << int(Qt::Key_F12) << false << 0 << true << false << "help" << 1 << 0 << 0 << 3;
        // The keys of the main keyboard wake the window but neither move the list nor change the
        // pitch, and they leave the box's input mode alone.
        QTest::newRow("main keyboard 2") << int(Qt::Key_2) << false << 0 << true << false << "" << 1 << 0 << 0 << 3;
        QTest::newRow("main keyboard +") << int(Qt::Key_Plus) << false << 0 << true << false << "" << 1 << 0 << 0 << 3;
        QTest::newRow("letter") << int(Qt::Key_A) << false << 0 << true << false << "" << 1 << 0 << 0 << 3;
    }
    void keys() {
        QFETCH(int, key);
        QFETCH(bool, keypad);
        QFETCH(int, options);
        QFETCH(bool, wakes);
        QFETCH(bool, imeReset);
        QFETCH(QString, effect);
        QFETCH(int, row);
        QFETCH(int, option1);
        QFETCH(int, option2);
        QFETCH(int, pitch);

        // The middle line of three, so that up (to 0) and down (to 2) both have somewhere to go.
        showResults(1);
        main->Option1[options]->setChecked(true);
        main->Option2[options]->setChecked(true);
        main->Text1->setText(QStringLiteral("あい"));
        main->Text1->setInputMethodHints(Qt::ImhLatinOnly);  // the box's "off" mode
        main->Text2->setText(QStringLiteral("曲X [歌手]"));
        CurrentCode = QStringLiteral("streaming.php?code=9&amp;type=B0000");
        // Marks a song as playing. A chosen hit then lands in List2, where the queue check below
        // can see it.
        PlayBusy = 1;
        Pitch = 3;
        focusKeeper();

        tap(key, keypad);

        QCOMPARE(main->Opaque(), wakes);
        QCOMPARE(main->Text1->inputMethodHints() == Qt::ImhNone, imeReset);
        QCOMPARE(main->List1->currentRow(), row);
        QCOMPARE(Checked(main->Option1), option1);
        QCOMPARE(Checked(main->Option2), option2);
        QCOMPARE(Pitch, pitch);
        // The flag must be down again after the key, whether or not that key moved the list.
        QVERIFY(!main->KeypadMoving());
        QCOMPARE(main->Text1->text(), effect == "cleared" ? QString() : QStringLiteral("あい"));
        if (effect == "cleared") {
            QVERIFY(main->SearchCancelled());
            // Focus is polled, unlike the values above, which are compared as soon as tap()
            // returns.
            QTRY_VERIFY_WITH_TIMEOUT(main->Text1->hasFocus(), 60000);
        }
        if (effect == "list") QTRY_VERIFY_WITH_TIMEOUT(main->List1->hasFocus(), 60000);
        // Only keypad 5 chooses a hit (queued, since a song plays), never a move.
        QCOMPARE(queueLines(), effect == "queued" ? QStringList({kLines[1]}) : QStringList());
        QCOMPARE(main->Text2->text(), effect == "skipped" ? QString() : QStringLiteral("曲X [歌手]"));
        QCOMPARE(SkipRequest, effect == "skipped");
        QCOMPARE(modals->settingsDialogs, effect == "settings" ? 1 : 0);
        QCOMPARE(shell->opened, effect == "help" ? QStringList({qEnvironmentVariable("VELMORA_HELP_URL")})
                                                : QStringList());
    }

    // Down stops at the last line and up at the first. With no current line the two differ: down
    // goes from -1 to 0, up stays at -1.
    void listMoves_data() {
        QTest::addColumn<int>("lines");
        QTest::addColumn<int>("current");
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("after");
        QTest::newRow("down, empty list") << 0 << -1 << int(Qt::Key_2) << -1;
        QTest::newRow("down, no current line") << 3 << -1 << int(Qt::Key_2) << 0;
        QTest::newRow("down on the last line") << 3 << 2 << int(Qt::Key_2) << 2;
        QTest::newRow("up on the first line") << 3 << 0 << int(Qt::Key_8) << 0;
        QTest::newRow("up, no current line") << 3 << -1 << int(Qt::Key_8) << -1;
        QTest::newRow("up, empty list") << 0 << -1 << int(Qt::Key_8) << -1;
    }
    void listMoves() {
        QFETCH(int, lines);
        QFETCH(int, current);
        QFETCH(int, key);
        QFETCH(int, after);
        // The empty-list rows leave the new window's list as it is, because showResults() would
        // always add three lines.
        if (lines > 0) showResults(current);
        focusKeeper();
        tap(key, true);
        // The list takes the focus even when the current line cannot change, as in an empty list.
        QTRY_VERIFY_WITH_TIMEOUT(main->List1->hasFocus(), 60000);
        QCOMPARE(main->List1->currentRow(), after);
        // A chosen hit could show up in the queue or in the current song's box, so both must still
        // be empty after a mere move.
        QCOMPARE(main->List2->count(), 0);
        QVERIFY(main->Text2->text().isEmpty());
    }

    void moveThenChoose() {
        // Down with no current line makes the first line current without choosing
        // it; keypad 5 then takes it (queued, since a song plays).
        showResults(-1);
        PlayBusy = 1;
        focusKeeper();
        tap(Qt::Key_2, true);
        QCOMPARE(main->List1->currentRow(), 0);
        QCOMPARE(main->List2->count(), 0);
        tap(Qt::Key_5, true);
        QCOMPARE(queueLines(), QStringList({kLines[0]}));
    }

    // The pitch changes on the real release, not on the press, so holding the key down moves it by
    // one step however long it repeats.
    void heldKeyShiftsOnce() {
        Pitch = 0;
        focusKeeper();
        QWidget* focus = main->txtDummy;
        const auto send = [focus](QEvent::Type type, bool repeat) {
            // Built by hand because the auto-repeat flag must be set, which QTest::keyClick does
            // not offer. sendEvent() delivers at once and does not take ownership, so a local
            // event will do.
            QKeyEvent event(type, Qt::Key_Plus, Qt::KeypadModifier, QStringLiteral("+"), repeat);
            QApplication::sendEvent(focus, &event);
        };
        // X's auto-repeat: a release and a press for every repeat, then the real release.
        send(QEvent::KeyPress, false);
        for (int i = 0; i < 5; ++i) {
            send(QEvent::KeyRelease, true);
            send(QEvent::KeyPress, true);
            QCOMPARE(Pitch, 0);
        }
        send(QEvent::KeyRelease, false);
        QCOMPARE(Pitch, 1);
        QVERIFY(!main->Opaque());
    }

    void enterIsTheSearchKeysAlone() {
        // Enter reaches neither key handler: no wake-up, no input-method reset.
        main->Text1->setInputMethodHints(Qt::ImhLatinOnly);
        focusKeeper();
        QWidget* focus = QApplication::focusWidget();
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_Enter, Qt::KeypadModifier);
        QApplication::sendEvent(focus, &release);
        QCOMPARE(main->Text1->inputMethodHints(), Qt::ImhLatinOnly);
        QVERIFY(!main->Opaque());
    }
};

// Creates the QApplication that the widgets need. The .moc include follows because the Q_OBJECT
// class is defined in this source file, not in a header.
QTEST_MAIN(TestKeypad)
#include "tst_keypad.moc"
