// The program's start-up and shutdown on real windows under Xvfb.
#include "core/Folders.h"
#include "mainwindow/Form1.h"
#include "core/Shared.h"
#include "core/modIniEdit.h"
#include "platform/CloseRequests.h"
#include "platform/ProgramEnd.h"
#include "platform/WebBrowser.h"
#include "player/Form2.h"
#include "settings/frmBrowser.h"
#include "settings/frmSetting.h"
#include "support/DemoService.h"
#include "support/PageServer.h"
#include "support/RealInput.h"
#include "support/StartupHarness.h"
#include "support/TestEnv.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <QtTest>
#include <csignal>
#include <functional>
#include <memory>

namespace {
// The event loop may already have reaped it.
bool Ended(QProcess* process) {
    // waitForFinished returns false for a process that is no longer running, so the state has to
    // be asked first; otherwise a finished process would be reported as still alive.
    return process->state() == QProcess::NotRunning || process->waitForFinished(60000);
}

// Alive and not a zombie waiting for its parent.
bool ProcessRunning(qint64 pid) {
    // The line reads "pid (name) state parent ...". The name may itself hold spaces and brackets,
    // so the last ')' is the only sure mark: in "42 (a) b) S 1" the state is two characters after
    // it.
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    // The entry vanishes with the process, so failing to open it means that the process has ended.
    if (!stat.open(QIODevice::ReadOnly)) return false;
    const QByteArray text = stat.readAll();
    const qsizetype close = text.lastIndexOf(')');
    // The length is checked before the state is read. Z is a zombie, X a dead process; both count
    // as ended.
    return close > 0 && close + 2 < text.size() && text[close + 2] != 'Z' && text[close + 2] != 'X';
}

// Processes named `name` whose parent is `parent`.
QList<qint64> ChildrenNamed(qint64 parent, const QString& name) {
    QList<qint64> found;
    // Besides one folder per process, /proc holds others such as "self" and "sys". These do not
    // convert to a number and are skipped.
    for (const QString& entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        bool number = false;
        const qint64 pid = entry.toLongLong(&number);
        if (!number) continue;
        QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
        // A process can end between the listing and this open; it is then passed over.
        if (!stat.open(QIODevice::ReadOnly)) continue;
        const QByteArray text = stat.readAll();
        const qsizetype open = text.indexOf('(');
        const qsizetype close = text.lastIndexOf(')');
        if (open < 0 || close < open) continue;
        // Cut behind the name, the fields start with the state, so the parent's id is at index 1.
        const QList<QByteArray> fields = text.mid(close + 2).split(' ');
        // The kernel keeps only the first 15 characters of a process name, so a longer `name`
        // would never match.
        if (fields.size() > 1 && fields[1].toLongLong() == parent &&
            QString::fromUtf8(text.mid(open + 1, close - open - 1)) == name)
            found << pid;
    }
    return found;
}

// Whether a process was still running when the login window came up; what
// else happens then.
class LoginWatch : public QObject {
public:
    // Installed on the application object, the filter sees events for the widgets before they do.
    // QObject removes it again at destruction, so a LoginWatch on the stack watches just until its
    // test ends. A pid of 0 means that no process is watched and only `then` matters.
    explicit LoginWatch(qint64 pid, std::function<void()> then = {}) : m_pid(pid), m_then(std::move(then)) {
        qApp->installEventFilter(this);
    }
    // Tests must check this as well: without a login window `runningThen` stays false and would
    // look like a good result.
    bool seen = false;
    bool runningThen = false;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        // Only the first showing counts, so the snapshot is not overwritten and `then` runs once.
        if (event->type() == QEvent::Show && !seen && qobject_cast<frmBrowser*>(watched)) {
            seen = true;
            // Taken inside the filter, before the window handles its own Show event; anything that
            // start-up does after the login opens comes too late for it.
            runningThen = m_pid > 0 && ProcessRunning(m_pid);
            if (m_then) m_then();
        }
        // The event is only observed and must go on to its receiver.
        return false;
    }

private:
    qint64 m_pid;
    std::function<void()> m_then;
};
}  // namespace

// Each test starts from the environment, recorders and unloaded Form1 that init() builds. It
// stores settings or files, calls Form_Load() itself, and compares what start-up left behind: the
// shared settings, the windows, the recorded messages and the files. Form_Load() returns only
// after its dialogs are closed, so a ModalAnswerer, or a timer of the test's own, has to close
// them from inside. The end of the program is merely counted in `programEnds`.
class TestStartup : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<TestEnv> env;
    std::unique_ptr<ShellRecorder> shell;
    std::unique_ptr<ModalAnswerer> modals;
    std::unique_ptr<Form1> form;
    // Raised by the handler from initTestCase() in place of a real exit. The code under test goes
    // on after asking for the end, so tests also check that it did nothing more.
    int programEnds = 0;

    // A QVERIFY in a helper leaves only the helper: the failure is recorded, but the calling test
    // runs on.
    void touch(const QString& path) {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("x");
    }
    // With a bitrate stored the start is no first run, and with a location stored the settings
    // dialog has no reason to open. The location is written unchecked, which storedSaveFolder uses
    // to plant refused ones. Call it before Form_Load().
    void storeSettledSettings(const QString& location) {
        WriteIni(QStringLiteral("bitrate"), QStringLiteral("priority"), QStringLiteral("1"));
        WriteIni(QStringLiteral("Download"), QStringLiteral("Location"), location);
    }
    // A process whose executable is named like the downloader.
    QProcess* startFakeDownloader() {
        // The process gets its name from the file it is started from, so a renamed copy of `sleep`
        // is found under the downloader's name without doing any of its work.
        const QString exe = env->root() + QStringLiteral("/Fennix");
        QFile::copy(QStringLiteral("/bin/sleep"), exe);
        QFile::setPermissions(exe, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        // The test object is the parent, so the process object outlives the test function, and a
        // test needs no clean-up of its own when a check fails early.
        auto* process = new QProcess(this);
        // Sleeps for a limited time, so a process that nobody ends goes away by itself.
        process->start(exe, {QStringLiteral("60")});
        // processId() is 0 until the process has started.
        process->waitForStarted();
        return process;
    }

private slots:
    void initTestCase() {
        // Set once for the whole run; init() only puts the counter back to 0.
        platform::SetProgramEndHandler([this](int) { ++programEnds; });
        // The .invalid domain is reserved and never resolves, so the page could not load even if
        // something tried to open it. firstRunWithNoSettingsFile expects exactly this text.
        qputenv("VELMORA_HELP_URL", "http://help.velmora.invalid/Velmora_player_help.html");
    }

    void init() {
        // Comes first: the settings, the hive and the folders used from here on all belong to this
        // environment.
        env = std::make_unique<TestEnv>();
        // SaveFolder, BufferMB and the like are shared by the whole process and would carry over
        // from the test before.
        ResetSharedState();
        // Satisfies the prerequisite check, so that every test except prerequisite() gets past it.
        WriteHive(env->root(), {QStringLiteral("V4\\Full")});
        shell = std::make_unique<ShellRecorder>();
        modals = std::make_unique<ModalAnswerer>();
        programEnds = 0;
        form = std::make_unique<Form1>();
    }

    void cleanup() {
        // The reverse of init(): the form goes while the recorders and the environment it was
        // working with still exist.
        form.reset();
        modals.reset();
        shell.reset();
        env.reset();
    }

    void prerequisite_data() {
        QTest::addColumn<QStringList>("keys");
        QTest::addColumn<bool>("present");
        // init() has already written one of the keys, so this row relies on WriteHive replacing
        // the whole set and not adding to it.
        QTest::newRow("none of the four") << QStringList{} << false;
        QTest::newRow("only V4.0 Full") << QStringList{QStringLiteral("V4.0\\Full")} << true;
        QTest::newRow("only V4 Client") << QStringList{QStringLiteral("V4\\Client")} << true;
    }

    void prerequisite() {
        QFETCH(QStringList, keys);
        QFETCH(bool, present);
        WriteHive(env->root(), keys);
        // Stored only for the rows that go on. In the other row the settings file must not exist,
        // because its absence is checked at the end.
        if (present) storeSettledSettings(env->root());

        form->Form_Load();

        if (present) {
            QCOMPARE(programEnds, 0);
            QVERIFY(form->form2() != nullptr);
            QVERIFY(form->isVisible());
            return;
        }
        // The counting handler returns, so everything checked from here on also shows that
        // Form_Load() stopped by itself after asking for the end.
        QCOMPARE(programEnds, 1);
        QCOMPARE(modals->messages.size(), 1);
        QVERIFY(modals->messages.first().contains(QStringLiteral(".NET Framework 4.0が必要です。")));
        // One request, for the installer, and nothing else such as the help page of a first run.
        QCOMPARE(shell->opened.size(), 1);
        QVERIFY(shell->opened.first().endsWith(QStringLiteral("/dotNetFx40_Full_setup.exe")));
        // Nothing else ran: no player window, no settings file, no folder.
        QVERIFY(form->form2() == nullptr);
        QVERIFY(!form->isVisible());
        QVERIFY(!QFile::exists(env->settingsFile()));
        QVERIFY(!QDir(env->appDataFolder()).exists());
    }

    void firstRunWithNoSettingsFile() {
        form->Form_Load();

        QCOMPARE(shell->opened, QStringList{QStringLiteral("http://help.velmora.invalid/Velmora_player_help.html")});
        QCOMPARE(modals->settingsDialogs, 2);  // cancelled on the first run, shown once more
        // The default save folder, used since neither cancelled dialog stored another one.
        QCOMPARE(SaveFolder, env->home() + QStringLiteral("/Velmora_player/video"));
        QVERIFY(QDir(SaveFolder + QStringLiteral("/complete")).exists());
        QCOMPARE(BufferMB, 1);
        QVERIFY(RemoteKanaMode);
        QCOMPARE(ReadIni(QStringLiteral("Play"), QStringLiteral("Volume")), QStringLiteral("90"));
        QCOMPARE(PlayVolume, -1000.0f);

        Form2* player = form->form2();
        QVERIFY(player && player->isVisible());
        QCOMPARE(player->size(), QSize(800, 450));
        QVERIFY(player->timMessage->isActive());

        QVERIFY(form->isVisible());
        QCOMPARE(form->size(), QSize(932, 296));
        QCOMPARE(form->pos(), QPoint(0, 0));
        QVERIFY(form->windowFlags() & Qt::WindowStaysOnTopHint);
        QVERIFY(!(form->windowFlags() & Qt::WindowMaximizeButtonHint));
        // The opacity is a fraction, so it is scaled to 0..255 and rounded before it is compared
        // with a whole number.
        QCOMPARE(qRound(form->windowOpacity() * 255), 60);
        QCOMPARE(form->windowTitle(), QStringLiteral("Velmora Player           v2.2.3"));
        // Focus comes from the window system some time after the window is shown. The macro keeps
        // the event loop running until then; 60 seconds is the limit, not a delay.
        QTRY_VERIFY_WITH_TIMEOUT(form->txtDummy->hasFocus(), 60000);
        QCOMPARE(programEnds, 0);
    }

    // A login that outlasts the focus timer's tick at start-up (which finds
    // the main window still hidden and only switches itself off): the main
    // window still has the focus once it is shown.
    void focusAfterALongLogin() {
        // Leaves the login as the only dialog of this start.
        storeSettledSettings(env->root());
        // The usual answerer must be gone, because here the moment at which the login closes is
        // what is being tested.
        modals.reset();
        QTimer loginCloser;
        connect(&loginCloser, &QTimer::timeout, this, [this] {
            auto* login = qobject_cast<frmBrowser*>(QApplication::activeModalWidget());
            // Holds the login open until the focus timer has switched itself off. From then on
            // that tick can no longer supply the focus, so start-up has to set it in another way.
            if (login && login->isVisible() && !form->timFocus->isActive()) login->reject();
        });
        // Form_Load() below blocks inside the login's own event loop, where this timer still
        // fires.
        loginCloser.start(20);
        form->Form_Load();
        QTRY_VERIFY_WITH_TIMEOUT(form->isActiveWindow() && form->txtDummy->hasFocus(), 60000);
    }

    // The real dialog: a first run ends when OK stores a bitrate, and the next
    // start is no first run.
    void firstRunEndsWhenOkStoresBitrate() {
        const QString save = env->root() + QStringLiteral("/songs");
        // Works the real dialog through its own controls: an option, the folder, then OK. What
        // gets stored is thus the dialog's doing and not the test's.
        modals = std::make_unique<ModalAnswerer>([save](frmSetting* dialog) {
            dialog->Option2[2]->click();
            dialog->txtLoc->setText(save);
            dialog->Command2->click();
        });

        form->Form_Load();

        // Once is enough when OK is pressed; the cancelled first run above shows the dialog twice.
        QCOMPARE(modals->settingsDialogs, 1);
        QCOMPARE(shell->opened.size(), 1);
        // Option2[2], clicked above, is stored as its index.
        QCOMPARE(ReadIni(QStringLiteral("bitrate"), QStringLiteral("priority")), QStringLiteral("2"));
        QCOMPARE(ReadIni(QStringLiteral("Download"), QStringLiteral("Location")), save);
        QCOMPARE(SaveFolder, save);
        QVERIFY(QDir(save + QStringLiteral("/complete")).exists());
        QCOMPARE(BufferMB, 2);  // the 1M option's lowest buffer, stored by OK
        QVERIFY(form->isVisible());

        // The new form is built before the old one is destroyed, but its Form_Load() runs only
        // afterwards. A start with the first form still up would be refused as a second copy.
        form = std::make_unique<Form1>();
        // The recorders stay the same for both starts, so what the first one left in them is
        // cleared.
        shell->opened.clear();
        modals->settingsDialogs = 0;
        form->Form_Load();

        QVERIFY(shell->opened.isEmpty());
        QCOMPARE(modals->settingsDialogs, 0);
        QCOMPARE(SaveFolder, save);
        QVERIFY(form->isVisible());
    }

    void settingsDialogOnlyWhenLocationMissing() {
        // A stored bitrate rules out the first run, hence no help page below, while the missing
        // location still opens the dialog once.
        WriteIni(QStringLiteral("bitrate"), QStringLiteral("priority"), QStringLiteral("2"));
        WriteIni(QStringLiteral("Download"), QStringLiteral("Buffer"), QStringLiteral("5"));

        form->Form_Load();

        QVERIFY(shell->opened.isEmpty());
        QCOMPARE(modals->settingsDialogs, 1);
        // The buffer comes from the settings file and survives the cancelled dialog.
        QCOMPARE(BufferMB, 5);
    }

    // A stored save folder is taken by the settings dialog's own rules before
    // the remote control listens and before anything is cleaned: a missing one
    // is made; one the dialog refuses is refused with its message, and the
    // dialog opens (cancelled here: the run uses the default folder, the
    // stored value stays). Nothing of a refused one is touched.
    void storedSaveFolder_data() {
        QTest::addColumn<QString>("stored");      // "@": the test's root
        QTest::addColumn<QString>("saveFolder");  // "@": the root, "~": the home folder, "": the default
        QTest::addColumn<QString>("message");     // the start of the message, empty for none
        const QString root = QStringLiteral("ドライブのルートは指定できません。");
        const QString access = QStringLiteral("指定したファイル保存場所にはアクセスできないか");
        QTest::newRow("there") << QStringLiteral("@/save") << QStringLiteral("@/save") << QString();
        // Only the value in use loses its slash; the settings file keeps the text as it was
        // stored.
        QTest::newRow("trailing slash removed") << QStringLiteral("@/save/") << QStringLiteral("@/save") << QString();
        QTest::newRow("missing: made with its parents")
            << QStringLiteral("@/usb/songs") << QStringLiteral("@/usb/songs") << QString();
        QTest::newRow("below ~") << QStringLiteral("~/karaoke") << QStringLiteral("~/karaoke") << QString();
        // The home folder itself is accepted, and its "complete" folder is made directly in it.
        QTest::newRow("~ alone") << QStringLiteral("~") << QStringLiteral("~") << QString();
        QTest::newRow("relative") << QStringLiteral("video") << QString() << access;
        QTest::newRow("another user's home") << QStringLiteral("~nobody/songs") << QString() << access;
        QTest::newRow("root") << QStringLiteral("/") << QString() << root;
        // Gets the same message as the root, although it names a folder below it.
        QTest::newRow("too short") << QStringLiteral("/ab") << QString() << root;
        // Nobody can make a folder directly in /proc, not even root, so the row holds whoever runs
        // the tests.
        QTest::newRow("cannot be made") << QStringLiteral("/proc/velmora-songs") << QString() << access;
        // This one exists but takes no new files, so an existence check alone would let it
        // through.
        QTest::newRow("cannot be written") << QStringLiteral("/proc/self") << QString() << access;
    }

    void storedSaveFolder() {
        QFETCH(QString, stored);
        QFETCH(QString, saveFolder);
        QFETCH(QString, message);
        // The table is filled before init() runs, when the root folder is not known yet; hence the
        // marks that are replaced only here.
        stored.replace(QLatin1Char('@'), env->root());
        saveFolder.replace(QLatin1Char('@'), env->root());
        // Only the expected folder is expanded. The stored text keeps its "~", since expanding
        // that is what the program has to do.
        if (saveFolder.startsWith(QLatin1Char('~'))) saveFolder.replace(0, 1, env->home());
        if (saveFolder.isEmpty()) saveFolder = env->home() + QStringLiteral("/Velmora_player/video");
        // Of the accepted folders below the root only this one exists beforehand; "@/usb/songs" is
        // left for start-up to make.
        QVERIFY(QDir().mkpath(env->root() + QStringLiteral("/save")));
        storeSettledSettings(stored);
        // A relative folder would be the current folder's: one of the test's own,
        // with a download of ours in its "video".
        const QString current = env->root() + QStringLiteral("/current");
        QVERIFY(QDir().mkpath(current + QStringLiteral("/video")));
        // Its name has the form that start-up deletes as a leftover. It would be lost if the
        // refused "video" were resolved against the current folder and cleaned.
        touch(current + QStringLiteral("/video/code=1type=B0000.wmv"));
        const QString before = QDir::currentPath();
        QVERIFY(QDir::setCurrent(current));
        // The current folder belongs to the whole process, and a failing check leaves the function
        // early, so a guard puts it back.
        const auto restore = qScopeGuard([&] { QDir::setCurrent(before); });
        // The machine may have such a folder already; the test only asks that this does not
        // change.
        const bool rootCacheBefore = QFileInfo::exists(QStringLiteral("/complete"));
        // -1 says that the dialog never opened, 0 that it opened with the remote control not yet
        // listening.
        int portAtDialog = -1;
        modals = std::make_unique<ModalAnswerer>([&](frmSetting* dialog) {
            portAtDialog = form->RemotePort();
            dialog->Command3->click();
        });

        form->Form_Load();

        QCOMPARE(SaveFolder, saveFolder);
        QVERIFY(QFileInfo(saveFolder + QStringLiteral("/complete")).isDir());
        // Refused, shortened or expanded, the stored text is still the one written at the start.
        QCOMPARE(ReadIni(QStringLiteral("Download"), QStringLiteral("Location")), stored);
        QVERIFY(form->isVisible());
        // By the end of start-up the remote control does listen, so the 0 seen at the dialog is a
        // matter of order.
        QVERIFY(form->RemotePort() > 0);
        if (message.isEmpty()) {
            QCOMPARE(modals->messages, QStringList());
            QCOMPARE(modals->settingsDialogs, 0);
        } else {
            QCOMPARE(modals->messages.size(), 1);
            QVERIFY2(modals->messages[0].startsWith(message), qPrintable(modals->messages[0]));
            QCOMPARE(modals->icons, QList<int>{QMessageBox::Information});
            QCOMPARE(modals->settingsDialogs, 1);
            QCOMPARE(portAtDialog, 0);  // asked before the remote control listens
        }
        // A refused relative folder leaves no trace: no "complete" beside or inside "video", and
        // the planted file is still there.
        QCOMPARE(QDir(current).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList{QStringLiteral("video")});
        QCOMPARE(QDir(current + QStringLiteral("/video")).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
                 QStringList{QStringLiteral("code=1type=B0000.wmv")});
        QCOMPARE(QFileInfo::exists(QStringLiteral("/complete")), rootCacheBefore);
    }

    // The dialog opened for a refused folder: another folder chosen there is the run's.
    void refusedSaveFolderChosenAgain() {
        const QString chosen = env->root() + QStringLiteral("/chosen");
        // A relative folder, refused as in the table above.
        storeSettledSettings(QStringLiteral("video"));
        modals = std::make_unique<ModalAnswerer>([chosen](frmSetting* dialog) {
            dialog->txtLoc->setText(chosen);
            dialog->Command2->click();
        });

        form->Form_Load();

        // The message for the stored folder is the only one, so the folder chosen in the dialog
        // passed.
        QCOMPARE(modals->messages.size(), 1);
        QCOMPARE(modals->settingsDialogs, 1);
        QCOMPARE(SaveFolder, chosen);
        // Here OK replaces the stored text; cancelling in storedSaveFolder leaves it alone.
        QCOMPARE(ReadIni(QStringLiteral("Download"), QStringLiteral("Location")), chosen);
        QVERIFY(QFileInfo(chosen + QStringLiteral("/complete")).isDir());
        QVERIFY(form->isVisible());
    }

    void leftoverDownloadsDeleted() {
        const QString save = env->root() + QStringLiteral("/save");
        QDir().mkpath(save + QStringLiteral("/complete"));
        // A folder with the name of a download: only files may be deleted, whatever they are
        // called.
        QDir().mkpath(save + QStringLiteral("/code=folder.wmv"));
        const QStringList gone = {QStringLiteral("code=1234type=B0101.wmv"), QStringLiteral("code=1234type=B0101_7.wmv"),
                                  QStringLiteral("outD3.wmv")};
        // Near misses of the pattern: no number after "outD", something after ".wmv", or "code="
        // not at the very start.
        const QStringList kept = {QStringLiteral("holiday.jpg"), QStringLiteral("outDx.wmv"),
                                  QStringLiteral("code=1234type=B0101.wmv.part"), QStringLiteral("my code=1.wmv")};
        for (const QString& name : gone + kept) touch(save + QLatin1Char('/') + name);
        // The same name as one of the deleted files, but in the cache folder, where it has to
        // stay.
        touch(save + QStringLiteral("/complete/code=1234type=B0101.wmv"));
        QDir().mkpath(env->appDataFolder() + QStringLiteral("/video"));
        touch(env->appDataFolder() + QStringLiteral("/video/work.tmp"));
        storeSettledSettings(save);
        // A song a phone starts while the login window is open (the remote
        // control listens by then) downloads into the save folder: it stays.
        const QString fromPhone = save + QStringLiteral("/code=99type=B0000.wmv");
        // The file appears at the moment the login shows and bears a name that the clean-up would
        // take. It survives only if the clean-up was finished by then.
        LoginWatch login(0, [&] { touch(fromPhone); });

        form->Form_Load();

        // Without the login the phone's file would never have been made, and the next check would
        // fail for a misleading reason.
        QVERIFY(login.seen);
        QVERIFY(QFile::exists(fromPhone));
        for (const QString& name : gone) QVERIFY2(!QFile::exists(save + QLatin1Char('/') + name), qPrintable(name));
        for (const QString& name : kept) QVERIFY2(QFile::exists(save + QLatin1Char('/') + name), qPrintable(name));
        QVERIFY(QDir(save + QStringLiteral("/code=folder.wmv")).exists());
        QVERIFY(QFile::exists(save + QStringLiteral("/complete/code=1234type=B0101.wmv")));
        QVERIFY(QDir(env->appDataFolder() + QStringLiteral("/video")).isEmpty());
    }

    void leftoverDownloaderEndedBeforeLogin() {
        storeSettledSettings(env->root());
        QProcess* downloader = startFakeDownloader();
        // Makes sure that there is something to end; a copy that failed to start would otherwise
        // pass as ended.
        QVERIFY(ProcessRunning(downloader->processId()));
        LoginWatch login(downloader->processId());

        form->Form_Load();

        QVERIFY(login.seen);
        // Being gone at the end of start-up is not enough: it had to be gone when the login
        // appeared.
        QVERIFY(!login.runningThen);
        QVERIFY(Ended(downloader));
        // CrashExit means ended by a signal. It separates a process that was killed from a sleep
        // that ran out, which exits normally.
        QCOMPARE(downloader->exitStatus(), QProcess::CrashExit);
    }

    // A second copy started while one runs (an icon double-clicked twice)
    // touches nothing of the first: not its downloader, nor the file it plays,
    // nor its work folder. It says so, brings the first copy's main window to
    // the front and ends.
    void secondCopyLeavesTheFirstAlone_data() {
        QTest::addColumn<bool>("program");
        QTest::newRow("the program, a second process") << true;
        QTest::newRow("a second start in this process") << false;
    }

    void secondCopyLeavesTheFirstAlone() {
        QFETCH(bool, program);
        const QString save = env->root() + QStringLiteral("/save");
        QVERIFY(QDir().mkpath(save));
        storeSettledSettings(save);
        // The first copy has to be up before anything is laid out, since its own start-up would
        // delete the two files and end the downloader.
        form->Form_Load();
        QVERIFY(form->isVisible());
        // The first copy downloads a song into its save folder.
        const QString playing = save + QStringLiteral("/code=1234type=B0101.wmv");
        const QString work = env->appDataFolder() + QStringLiteral("/video/work.tmp");
        touch(playing);
        touch(work);
        QProcess* downloader = startFakeDownloader();
        QVERIFY(ProcessRunning(downloader->processId()));
        // Another window has the focus now.
        QWidget other;
        other.setWindowTitle(QStringLiteral("other"));
        other.show();
        other.activateWindow();
        QTRY_VERIFY_WITH_TIMEOUT(other.isActiveWindow(), 60000);

        const QString message = QStringLiteral("Velmora_player はすでに起動しています。");
        if (program) {
            QProcess second;
            second.setProcessChannelMode(QProcess::ForwardedChannels);
            second.start(BuiltProgram(QStringLiteral("velmora-player")), {});
            QVERIFY(second.waitForStarted(60000));
            // A failing check returns early; the second program must not be left running then.
            auto cleanUp = qScopeGuard([&] {
                if (second.state() != QProcess::NotRunning) {
                    second.kill();
                    second.waitForFinished(60000);
                }
            });
            // Its message answered as a user answers it, until it ends (or harms the first).
            RealInput input;
            QVERIFY(input.isOpen());
            bool answered = false;
            QTRY_VERIFY_WITH_TIMEOUT(
                [&] {
                    // Tried in every round, with `answered` remembering an earlier success after
                    // the window has gone. The loop also ends as soon as the downloader or the
                    // file is lost, so harm is reported at once and not as a timeout.
                    answered = input.closeWindowNamed(QStringLiteral("Velmora_player")) || answered;
                    return second.state() == QProcess::NotRunning || !ProcessRunning(downloader->processId()) ||
                           !QFile::exists(playing);
                }(),
                60000);
            // The loop can end for three reasons; these checks tell which one it was.
            QVERIFY(ProcessRunning(downloader->processId()));
            QVERIFY(QFile::exists(playing));
            QVERIFY(answered);
            // The second copy ends by its own decision, with a normal exit and code 0.
            QCOMPARE(second.exitStatus(), QProcess::NormalExit);
            QCOMPARE(second.exitCode(), 0);
        } else {
            // A second form in the same process is refused as well. The counted end and the
            // missing player window show that its Form_Load() stopped at the message.
            Form1 second;
            second.Form_Load();
            QCOMPARE(programEnds, 1);
            QCOMPARE(modals->messages, QStringList{message});
            QCOMPARE(modals->icons, QList<int>{QMessageBox::Information});
            QCOMPARE(modals->titles, QStringList{QStringLiteral("Velmora_player")});
            QVERIFY(second.form2() == nullptr);
            QVERIFY(!second.isVisible());
        }

        // Common to both rows: the first copy's window is in front again, whichever way the second
        // was started.
        QTRY_VERIFY_WITH_TIMEOUT(form->isActiveWindow(), 60000);
        QVERIFY(ProcessRunning(downloader->processId()));
        QVERIFY(QFile::exists(playing));
        QVERIFY(QFile::exists(work));
        QCOMPARE(modals->settingsDialogs, 0);
    }

    // A copy that crashed leaves nothing that keeps the next start from running.
    void crashedCopyDoesNotBlockTheNextStart() {
        storeSettledSettings(env->root());
        QProcess first;
        first.setProcessChannelMode(QProcess::ForwardedChannels);
        first.start(BuiltProgram(QStringLiteral("velmora-player")), {});
        QVERIFY(first.waitForStarted(60000));
        // Its login window is up: it runs, past its lock.
        RealInput input;
        QVERIFY(input.isOpen());
        const QString login =
            QStringLiteral("ヴェルモラにログインしてください　（ログイン完了後、この画面をとじるとプレーヤーが起動します）");
        // The title is what finds the window of the other process, so it must match the login's
        // caption to the letter.
        QTRY_VERIFY_WITH_TIMEOUT(!input.windowNamed(login).isEmpty(), 60000);
        // A kill cannot be caught, so the first copy has no chance to tidy up, just as in a crash.
        first.kill();
        // The next start may only begin once the first copy is really gone.
        QVERIFY(first.waitForFinished(60000));

        form->Form_Load();

        QCOMPARE(programEnds, 0);
        // No message either: the "already running" notice would appear here if anything of the
        // dead copy still blocked.
        QCOMPARE(modals->messages, QStringList());
        QVERIFY(form->isVisible());
        QVERIFY(form->form2() != nullptr);
    }

    // Enter in the main window is the search key: one search, one page request.
    void enterRunsExactlyOneSearch() {
        PageServer pages;
        pages.setHtml("/free/search_result.php", QStringLiteral("<html><body></body></html>"));
        // Has to be set before start-up, so that the form works against the local page server.
        qputenv("VELMORA_SERVICE_URL", pages.baseUrl().toUtf8());
        storeSettledSettings(env->root());
        form->Form_Load();
        // Waits until start-up has settled, so that the key meets the field that has the focus in
        // normal use.
        QTRY_VERIFY_WITH_TIMEOUT(form->txtDummy->hasFocus(), 60000);
        // The search text is in Text1 while the key goes to txtDummy: Enter has to search from
        // there too.
        form->Text1->setText(QStringLiteral("あ"));

        QTest::keyClick(form->txtDummy, Qt::Key_Return);

        // Removed before the comparison, which would leave the function when it fails and let the
        // address reach later tests.
        qunsetenv("VELMORA_SERVICE_URL");
        QList<QByteArray> searches;
        // Only search requests count; another page asked for on the way does not disturb the
        // result.
        for (const QByteArray& target : pages.targets())
            if (target.contains("search_result.php")) searches << target;
        QCOMPARE(searches.size(), 1);
    }

    // Our downloads in the save folder, and the songs kept in its cache folder.
    void ownDownloadNames_data() {
        // `own` marks what start-up may delete from the save folder, `kept` what counts as a song
        // in the cache folder. In this table every kept name is also an own one, but not the
        // reverse.
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("own");
        QTest::addColumn<bool>("kept");
        // "code=" and 155 digits make 160 characters, the part that remains of an overlong name. A
        // "~", 16 digest characters and the extension follow.
        const QString cut = QStringLiteral("code=") + QString(155, QLatin1Char('1'));
        QTest::newRow("song") << QStringLiteral("code=1234type=B0101.wmv") << true << true;
        // The added "_7" keeps it a download of ours but no longer a name for the cache.
        QTest::newRow("song made unique") << QStringLiteral("code=1234type=B0101_7.wmv") << true << false;
        QTest::newRow("overlong song, cut") << cut + QStringLiteral("~0123456789abcdef.wmv") << true << true;
        // Capital hex digits are not accepted in the digest, so this is no cached song. It still
        // starts and ends like a download.
        QTest::newRow("cut, digest not ours") << cut + QStringLiteral("~0123456789ABCDEF.wmv") << true << false;
        QTest::newRow("cut, digest short") << cut + QStringLiteral("~0123456789abcde.wmv") << true << false;
        QTest::newRow("song without variant") << QStringLiteral("code=1.wmv") << true << false;
        QTest::newRow("variant before code") << QStringLiteral("type=B0101code=1.wmv") << false << false;
        QTest::newRow("random") << QStringLiteral("outD3.wmv") << true << false;
        QTest::newRow("random, big number") << QStringLiteral("outD120.wmv") << true << false;
        QTest::newRow("random without number") << QStringLiteral("outD.wmv") << false << false;
        QTest::newRow("random, not a number") << QStringLiteral("outDx.wmv") << false << false;
        QTest::newRow("other extension") << QStringLiteral("code=1type=B0101.avi") << false << false;
        QTest::newRow("user file") << QStringLiteral("holiday.jpg") << false << false;
        // Names are compared with their case, so this counts as the user's own file.
        QTest::newRow("case differs") << QStringLiteral("CODE=1type=B0101.wmv") << false << false;
    }

    void ownDownloadNames() {
        QFETCH(QString, name);
        QFETCH(bool, own);
        QFETCH(bool, kept);
        QCOMPARE(IsOwnDownloadName(name), own);
        QCOMPARE(IsOwnCachedSongName(name), kept);
    }

    void bufferSetting_data() {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<int>("buffer");
        QTest::newRow("empty") << QString() << 1;
        QTest::newRow("number") << QStringLiteral("3") << 3;
        QTest::newRow("zero") << QStringLiteral("0") << 1;
        QTest::newRow("negative") << QStringLiteral("-4") << 1;
        QTest::newRow("garbage") << QStringLiteral("lots") << 1;
        // A number beyond the range falls back to 1 like garbage does; it is not cut to the
        // largest allowed buffer.
        QTest::newRow("too big") << QStringLiteral("99999") << 1;
    }

    void bufferSetting() {
        QFETCH(QString, stored);
        QFETCH(int, buffer);
        QCOMPARE(BufferFromSetting(stored), buffer);
    }

    void minimisingShowsMainWindowButton() {
        storeSettledSettings(env->root());
        form->Form_Load();
        QVERIFY(!form->form2()->Command2->isVisible());

        form->showMinimized();
        // The window manager reports the minimising later, so the button is waited for.
        QTRY_VERIFY_WITH_TIMEOUT(form->form2()->Command2->isVisible(), 60000);

        // The handler is called directly and restores the main window before it returns; the two
        // checks need no waiting.
        form->form2()->Command2_Click();
        QVERIFY(!form->isMinimized());
        QVERIFY(!form->form2()->Command2->isVisible());
    }

    void closingEitherWindowEndsDownloaderAndProgram_data() {
        QTest::addColumn<bool>("mainWindow");
        QTest::newRow("main window") << true;
        QTest::newRow("player window") << false;
    }

    void closingEitherWindowEndsDownloaderAndProgram() {
        QFETCH(bool, mainWindow);
        storeSettledSettings(env->root());
        form->Form_Load();
        // Started after Form_Load(), which would have ended it as a leftover.
        QProcess* downloader = startFakeDownloader();

        // Both windows have to lead to the same end: whichever is closed, the program's end is
        // asked for exactly once.
        mainWindow ? form->close() : form->form2()->close();

        QCOMPARE(programEnds, 1);
        QVERIFY(Ended(downloader));
        // Nothing is written to the settings file at shutdown.
        QCOMPARE(ReadIni(QStringLiteral("Download"), QStringLiteral("Buffer")), QString());
    }

    // A signal and the application's quit take the path of the close box.
    void closeRequestsEndDownloaderAndProgram_data() {
        QTest::addColumn<int>("signal");
        QTest::newRow("SIGTERM") << int(SIGTERM);
        QTest::newRow("SIGHUP") << int(SIGHUP);
        QTest::newRow("SIGINT") << int(SIGINT);
        // 0 is no signal and selects the other branch of the test.
        QTest::newRow("application quits") << 0;
    }

    void closeRequestsEndDownloaderAndProgram() {
        QFETCH(int, signal);
        storeSettledSettings(env->root());
        form->Form_Load();
        // Has to stand before the signal is raised. The test sends it to its own process, where
        // the default action would end the whole run.
        platform::OnCloseRequest(form.get(), [this] { form->Form_QueryUnload(); });
        QProcess* downloader = startFakeDownloader();

        if (signal)
            ::raise(signal);
        else  // what the application says as it quits (a real quit would end this test's own loop)
            QVERIFY(QMetaObject::invokeMethod(qApp, "aboutToQuit", Qt::DirectConnection));

        // Waiting with the event loop running also covers a request that is handled only after the
        // signal has returned.
        QTRY_COMPARE_WITH_TIMEOUT(programEnds, 1, 60000);
        QVERIFY(Ended(downloader));
    }

    // The real program, ended by SIGTERM while a song downloads: its
    // downloader ends with it.
    void sigtermWhileSongDownloads() {
        DemoService::Options options;
        options.rate = 20000;  // the download lasts far longer than the test needs
        options.extraArguments << QStringLiteral("--open-session");
        DemoService service(options);
        QVERIFY2(service.isRunning(), qPrintable(service.errorString()));
        const QString save = env->root() + QStringLiteral("/save");
        QVERIFY(QDir().mkpath(save));
        storeSettledSettings(save);

        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // The program is a process of its own, so the service's address and the download prefix
        // reach it through its environment.
        environment.insert(QStringLiteral("VELMORA_SERVICE_URL"), service.baseUrl());
        environment.insert(QStringLiteral("VELMORA_DOWNLOAD_PREFIX"), service.downloadPrefix());
        QProcess program;
        program.setProcessEnvironment(environment);
        program.setProcessChannelMode(QProcess::ForwardedChannels);
        program.start(BuiltProgram(QStringLiteral("velmora-player")), {});
        QVERIFY(program.waitForStarted(60000));
        const qint64 pid = program.processId();
        // Keeps a failing check from leaving the program behind; after a normal end it does
        // nothing.
        auto cleanUp = qScopeGuard([&] {
            if (program.state() != QProcess::NotRunning) {
                program.kill();
                program.waitForFinished(60000);
            }
        });

        // The main window at rest, then the kana key "あ", the search key and the
        // first hit, by real clicks.
        RealInput mouse;
        QVERIFY(mouse.isOpen());
        // The login window first: closed as a user closes it.
        const QString login =
            QStringLiteral("ヴェルモラにログインしてください　（ログイン完了後、この画面をとじるとプレーヤーが起動します）");
        // Tried again until the window exists and could be closed. The program goes on to its main
        // window only after that.
        QTRY_VERIFY_WITH_TIMEOUT(mouse.closeWindowNamed(login), 60000);
        const QString title = QStringLiteral("Velmora Player           v2.2.3");
        QTRY_VERIFY_WITH_TIMEOUT(!mouse.windowNamed(title).isEmpty(), 60000);
        // Taken once, after the window is up; all clicks below are relative to this corner.
        const QPoint origin = mouse.windowNamed(title).topLeft();
        // The layout's figures are in twips, 15 to a pixel. For the kana key 667 / 15 and 1627 /
        // 15 give the point (44, 108) in the window.
        auto twips = [&](int x, int y) { return origin + QPoint(x / 15, y / 15); };
        mouse.click(twips(240 + 240 + 187, 1200 + 240 + 187));    // "あ": panel + key + half a key
        mouse.click(twips(240 + 4200 + 427, 1200 + 1440 + 547));  // the search key
        // The log shows that the search has reached the service, so the click on the result list
        // does not come too early.
        QTRY_VERIFY_WITH_TIMEOUT(service.requestLog().contains(QStringLiteral("search_result.php")), 60000);
        // The first line of the result list, until the song start asks for its page.
        QTRY_VERIFY_WITH_TIMEOUT(
            [&] {
                // The hit may not be listed yet, so the click is repeated. The log is read first,
                // so that no further click follows once the song has been asked for.
                if (service.requestLog().contains(QStringLiteral("streaming.php"))) return true;
                mouse.click(twips(5760 + 1000, 120 + 150));
                return false;
            }(),
            60000);
        QList<qint64> downloaders;
        // The list has to be taken while the program lives: afterwards its children get another
        // parent and could not be found through `pid`.
        QTRY_VERIFY_WITH_TIMEOUT(!(downloaders = ChildrenNamed(pid, QStringLiteral("Fennix"))).isEmpty(), 60000);

        ::kill(static_cast<pid_t>(pid), SIGTERM);

        QVERIFY(program.waitForFinished(60000));
        // An unhandled SIGTERM would show as CrashExit; a normal exit with code 0 means that the
        // program closed itself down in order.
        QCOMPARE(program.exitStatus(), QProcess::NormalExit);
        QCOMPARE(program.exitCode(), 0);
        // Each one is waited for separately, since a downloader may take a moment longer to
        // disappear than its parent.
        for (qint64 downloader : downloaders)
            QTRY_VERIFY2_WITH_TIMEOUT(!ProcessRunning(downloader), qPrintable(QString::number(downloader)), 60000);
    }
};

// The browser engine set up as the program sets it up, before the application
// object is made.
using platform::PrepareWebBrowserEngine;
// Runs the function while static objects are initialised, before the main() of QTEST_MAIN creates
// the application. The macro builds an identifier from the name it is given, so it cannot take a
// qualified one; hence the using declaration above.
Q_CONSTRUCTOR_FUNCTION(PrepareWebBrowserEngine)

QTEST_MAIN(TestStartup)
#include "tst_startup.moc"
