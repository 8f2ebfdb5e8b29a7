// The main window's frame on a real screen: opacity rises while the window is
// used and fades back, the focus comes back to the focus keeper, and the
// settings button puts the window back in its place.
#include "mainwindow/ClickLabel.h"
#include "mainwindow/Form1.h"
#include "core/Shared.h"
#include "core/modIniEdit.h"
#include "player/Form2.h"
#include "support/RealInput.h"
#include "support/StartupHarness.h"
#include "support/TestEnv.h"

#include <QGuiApplication>
#include <QInputMethodQueryEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <QWindow>
// Mouse moves go through Qt's window-system entry, like real ones, without
// moving the display's pointer.
#define QTEST_QPA_MOUSE_HANDLING
#include <QtTest>
#include <memory>

namespace {
// What Qt asks a focused object before it routes keys through an input method.
bool InputMethodOn(QObject* focused) {
    if (!focused) return false;
    QInputMethodQueryEvent query(Qt::ImEnabled);
    QCoreApplication::sendEvent(focused, &query);
    return query.value(Qt::ImEnabled).toBool();
}

QString Describe(QWidget* widget) {
    return QStringLiteral("%1 at %2,%3")
        .arg(QString::fromLatin1(widget->metaObject()->className()))
        .arg(widget->x())
        .arg(widget->y());
}
}  // namespace

class TestFrame : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<TestEnv> env;
    std::unique_ptr<ShellRecorder> shell;
    std::unique_ptr<ModalAnswerer> modals;
    std::unique_ptr<Form1> form;

    int alpha() const { return qRound(form->windowOpacity() * 255); }

    QWidget* widgetNamed(const QString& name) {
        if (name == QLatin1String("window")) return form.get();
        if (name == QLatin1String("result list")) return form->List1->viewport();
        if (name == QLatin1String("kana panel")) return form->Frame1;
        if (name == QLatin1String("kana key")) return form->KanaColumns[0].value(0);
        if (name == QLatin1String("mark key")) return form->Command14[0];
        if (name == QLatin1String("search key")) return form->Command18;
        if (name == QLatin1String("search box")) return form->Text1;
        if (name == QLatin1String("queue")) return form->List2->viewport();
        if (name == QLatin1String("next-song box")) return form->Text2;
        if (name == QLatin1String("label")) return form->Label6;
        if (name == QLatin1String("option button")) return form->Option1[0];
        if (name == QLatin1String("toolbar button")) return form->cmdSetting;
        return nullptr;
    }

    // A real move over the widget (two steps, so that it is never taken for
    // the position the pointer already had), delivered by Qt as from the window system.
    static void moveOver(QWidget* widget, QPoint at) {
        QTest::mouseMove(widget, at);
        QTest::mouseMove(widget, at + QPoint(1, 1));
    }

    // A point of the widget that no child covers.
    static QPoint bareSpot(QWidget* widget) {
        for (int y = 1; y < widget->height(); y += 3)
            for (int x = 1; x < widget->width(); x += 3)
                if (!widget->childAt(x, y)) return {x, y};
        return {1, 1};
    }

private slots:
    void initTestCase() {
        qputenv("VELMORA_HELP_URL", "http://help.velmora.invalid/Velmora_player_help.html");
    }

    void init() {
        env = std::make_unique<TestEnv>();
        ResetSharedState();
        WriteHive(env->root(), {QStringLiteral("V4\\Full")});
        WriteIni(QStringLiteral("bitrate"), QStringLiteral("priority"), QStringLiteral("1"));
        WriteIni(QStringLiteral("Download"), QStringLiteral("Location"), env->root());
        shell = std::make_unique<ShellRecorder>();
        modals = std::make_unique<ModalAnswerer>();
        form = std::make_unique<Form1>();
        form->Form_Load();
        QVERIFY(QTest::qWaitForWindowExposed(form.get()));
    }

    void cleanup() {
        form.reset();
        modals.reset();
        shell.reset();
        env.reset();
    }

    void mouseMoveRaisesOpacity_data() {
        QTest::addColumn<QString>("over");
        QTest::addColumn<bool>("raises");
        QTest::newRow("bare window") << QStringLiteral("window") << true;
        QTest::newRow("result list") << QStringLiteral("result list") << true;
        QTest::newRow("kana panel") << QStringLiteral("kana panel") << true;
        QTest::newRow("kana key") << QStringLiteral("kana key") << true;
        QTest::newRow("mark key") << QStringLiteral("mark key") << true;
        QTest::newRow("search key") << QStringLiteral("search key") << false;
        QTest::newRow("search box") << QStringLiteral("search box") << false;
        QTest::newRow("queue") << QStringLiteral("queue") << false;
        QTest::newRow("next-song box") << QStringLiteral("next-song box") << false;
        QTest::newRow("label") << QStringLiteral("label") << false;
        QTest::newRow("option button") << QStringLiteral("option button") << false;
        QTest::newRow("toolbar button") << QStringLiteral("toolbar button") << false;
    }

    void mouseMoveRaisesOpacity() {
        QFETCH(QString, over);
        QFETCH(bool, raises);
        QWidget* target = widgetNamed(over);
        QVERIFY2(target, qPrintable(over));
        QCOMPARE(alpha(), 60);

        const QPoint spot = (target == form.get() || target == form->Frame1) ? bareSpot(target) : target->rect().center();
        moveOver(target, spot);

        QTRY_COMPARE(alpha(), raises ? 180 : 60);
        QCOMPARE(form->Opaque(), raises);
        QCOMPARE(form->Timer1->isActive(), raises);
    }

    void raisedWindowIsNotExtendedAndFades() {
        QWidget* list = form->List1->viewport();
        moveOver(list, QPoint(10, 10));
        QTRY_COMPARE(alpha(), 180);
        // Some of the fade's time gone, so that a restart would show.
        QTRY_VERIFY_WITH_TIMEOUT(form->Timer1->remainingTime() < form->Timer1->interval() - 200, 60000);
        const int left = form->Timer1->remainingTime();
        moveOver(list, QPoint(40, 40));  // no restart while raised
        QVERIFY(form->Timer1->remainingTime() <= left);

        form->Timer1_Timer();  // the fade
        QCOMPARE(alpha(), 60);
        QVERIFY(!form->Opaque());
        QVERIFY(!form->Timer1->isActive());

        moveOver(list, QPoint(60, 20));  // and up again afterwards
        QTRY_COMPARE(alpha(), 180);
    }

    void keysWakeTheWindowExceptKeypadKeyShift_data() {
        QTest::addColumn<int>("key");
        QTest::addColumn<bool>("keypad");
        QTest::addColumn<bool>("raises");
        QTest::newRow("keypad 5") << int(Qt::Key_5) << true << true;
        QTest::newRow("F11") << int(Qt::Key_F11) << false << true;
        QTest::newRow("letter") << int(Qt::Key_A) << false << true;
        QTest::newRow("keypad +") << int(Qt::Key_Plus) << true << false;
        QTest::newRow("keypad -") << int(Qt::Key_Minus) << true << false;
        QTest::newRow("keypad .") << int(Qt::Key_Period) << true << false;
    }

    void keysWakeTheWindowExceptKeypadKeyShift() {
        QFETCH(int, key);
        QFETCH(bool, keypad);
        QFETCH(bool, raises);
        form->activateWindow();
        form->txtDummy->setFocus();
        QTRY_VERIFY_WITH_TIMEOUT(form->txtDummy->hasFocus(), 60000);
        QTest::keyPress(form->txtDummy, Qt::Key(key), keypad ? Qt::KeypadModifier : Qt::NoModifier);
        QCOMPARE(alpha(), raises ? 180 : 60);
    }

    void focusComesBackFromPlayerWindow() {
        Form2* player = form->form2();
        // The start-up grab first, so that its late activation is not taken for the keeper's.
        QTRY_VERIFY_WITH_TIMEOUT(!form->timFocus->isActive() && form->isActiveWindow(), 60000);
        // The player window is active only until the focus keeper acts: each
        // window that takes the focus is recorded, not looked for now and then.
        QList<QWindow*> focused;
        const auto watch = connect(qApp, &QGuiApplication::focusWindowChanged, this,
                                   [&focused](QWindow* window) { focused << window; });
        player->activateWindow();
        player->setFocus();
        QTRY_VERIFY_WITH_TIMEOUT(focused.contains(player->windowHandle()), 60000);
        QTRY_VERIFY_WITH_TIMEOUT(form->isActiveWindow() && form->txtDummy->hasFocus(), 60000);
        disconnect(watch);
        QVERIFY(!form->timFocus->isActive());
    }

    void settingsButtonPutsWindowBack() {
        form->move(200, 150);
        QTRY_COMPARE_WITH_TIMEOUT(form->pos(), QPoint(200, 150), 60000);
        form->cmdSetting->click();
        QCOMPARE(modals->settingsDialogs, 1);
        QTRY_COMPARE_WITH_TIMEOUT(form->pos(), QPoint(0, 0), 60000);
        QCOMPARE(form->size(), QSize(932, 296));
    }

    void helpButtonOpensHelpPage() {
        form->Command20->click();
        QCOMPARE(shell->opened, QStringList{QStringLiteral("http://help.velmora.invalid/Velmora_player_help.html")});
    }

    void queueRightClickRunsItsHandlerOnce() {
        RealInput mouse;
        QVERIFY(mouse.isOpen());
        QTRY_COMPARE_WITH_TIMEOUT(mouse.windowNamed(form->windowTitle()), form->geometry(), 60000);
        QSignalSpy popups(form->MPop1, &QMenu::aboutToShow);
        QWidget* queue = form->List2->viewport();

        mouse.click(queue->mapToGlobal(queue->rect().center()), 3);

        QTRY_VERIFY_WITH_TIMEOUT(form->MPop1->isVisible(), 60000);
        QCOMPARE(popups.count(), 1);
        form->MPop1->close();
    }

    void searchBoxFocusHandlersRunOncePerChange() {
        RealInput mouse;
        QVERIFY(mouse.isOpen());
        QTRY_COMPARE_WITH_TIMEOUT(mouse.windowNamed(form->windowTitle()), form->geometry(), 60000);
        QTRY_VERIFY_WITH_TIMEOUT(form->txtDummy->hasFocus(), 60000);
        QSignalSpy got(form->Text1, &SearchBox::GotFocus);
        QSignalSpy lost(form->Text1, &SearchBox::LostFocus);

        mouse.click(form->Text1->mapToGlobal(form->Text1->rect().center()));
        QTRY_VERIFY_WITH_TIMEOUT(form->Text1->hasFocus(), 60000);
        QCOMPARE(got.count(), 1);
        QCOMPARE(lost.count(), 0);
        QVERIFY(InputMethodOn(QGuiApplication::focusObject()));

        form->timFocus_Timer();  // the focus keeper takes the focus back
        QTRY_VERIFY_WITH_TIMEOUT(form->txtDummy->hasFocus(), 60000);
        QCOMPARE(got.count(), 1);
        QCOMPARE(lost.count(), 1);
        // Keys now reach the window's handlers without an input method.
        QVERIFY(!InputMethodOn(QGuiApplication::focusObject()));
    }

    // Every control that can take the focus away from the search box keeps
    // the input method off.
    void focusTakersHaveNoInputMethod() {
        QTRY_VERIFY_WITH_TIMEOUT(form->txtDummy->hasFocus(), 60000);
        int checked = 0;
        for (QWidget* control : form->findChildren<QWidget*>()) {
            if (control == form->Text1 || control->focusPolicy() == Qt::NoFocus) continue;
            QVERIFY2(!control->testAttribute(Qt::WA_InputMethodEnabled), qPrintable(Describe(control)));
            if (!control->isVisibleTo(form.get())) continue;
            form->Text1->setFocus(Qt::MouseFocusReason);
            QTRY_VERIFY_WITH_TIMEOUT(form->Text1->hasFocus(), 60000);
            control->setFocus(Qt::MouseFocusReason);
            QTRY_VERIFY2(control->hasFocus(), qPrintable(Describe(control)));
            QVERIFY2(!InputMethodOn(QGuiApplication::focusObject()), qPrintable(Describe(control)));
            ++checked;
        }
        QVERIFY(checked >= 4);  // at least the focus keeper, both lists and the next-song box
    }

    void focusKeeperSitsBelowVisibleArea() {
        QVERIFY(form->txtDummy->isVisible());
        QVERIFY(form->txtDummy->y() >= form->height());
        QVERIFY(!form->Command1->isVisible());
        QVERIFY(!form->Picture1->isVisible());
    }
};

QTEST_MAIN(TestFrame)
#include "tst_frame.moc"
