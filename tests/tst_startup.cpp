// The program's start-up and shutdown on real windows under Xvfb.
#include "core/Folders.h"
#include "mainwindow/Form1.h"
#include "core/Shared.h"
#include "core/modIniEdit.h"
#include "platform/ProgramEnd.h"
#include "player/Form2.h"
#include "support/StartupHarness.h"
#include "support/TestEnv.h"

#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QtTest>
#include <memory>

namespace {
// The event loop may already have reaped it.
bool Ended(QProcess* process) {
    return process->state() == QProcess::NotRunning || process->waitForFinished(5000);
}
}  // namespace

class TestStartup : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<TestEnv> env;
    std::unique_ptr<ShellRecorder> shell;
    std::unique_ptr<ModalAnswerer> modals;
    std::unique_ptr<Form1> form;
    int programEnds = 0;

    void touch(const QString& path) {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("x");
    }
    void storeSettledSettings(const QString& location) {
        WriteIni(QStringLiteral("bitrate"), QStringLiteral("priority"), QStringLiteral("1"));
        WriteIni(QStringLiteral("Download"), QStringLiteral("Location"), location);
    }
    // A process whose executable is named like the downloader.
    QProcess* startFakeDownloader() {
        const QString exe = env->root() + QStringLiteral("/Fennix");
        QFile::copy(QStringLiteral("/bin/sleep"), exe);
        QFile::setPermissions(exe, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        auto* process = new QProcess(this);
        process->start(exe, {QStringLiteral("60")});
        process->waitForStarted();
        return process;
    }

private slots:
    void initTestCase() {
        platform::SetProgramEndHandler([this](int) { ++programEnds; });
        qputenv("VELMORA_HELP_URL", "http://help.velmora.invalid/Velmora_player_help.html");
    }

    void init() {
        env = std::make_unique<TestEnv>();
        ResetSharedState();
        WriteHive(env->root(), {QStringLiteral("V4\\Full")});
        shell = std::make_unique<ShellRecorder>();
        modals = std::make_unique<ModalAnswerer>();
        programEnds = 0;
        form = std::make_unique<Form1>();
    }

    void cleanup() {
        form.reset();
        modals.reset();
        shell.reset();
        env.reset();
    }

    void prerequisite_data() {
        QTest::addColumn<QStringList>("keys");
        QTest::addColumn<bool>("present");
        QTest::newRow("none of the four") << QStringList{} << false;
        QTest::newRow("only V4.0 Full") << QStringList{QStringLiteral("V4.0\\Full")} << true;
        QTest::newRow("only V4 Client") << QStringList{QStringLiteral("V4\\Client")} << true;
    }

    void prerequisite() {
        QFETCH(QStringList, keys);
        QFETCH(bool, present);
        WriteHive(env->root(), keys);
        if (present) storeSettledSettings(env->root());

        form->Form_Load();

        if (present) {
            QCOMPARE(programEnds, 0);
            QVERIFY(form->form2() != nullptr);
            QVERIFY(form->isVisible());
            return;
        }
        QCOMPARE(programEnds, 1);
        QCOMPARE(modals->messages.size(), 1);
        QVERIFY(modals->messages.first().contains(QStringLiteral(".NET Framework 4.0が必要です。")));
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
        QCOMPARE(qRound(form->windowOpacity() * 255), 60);
        QCOMPARE(form->windowTitle(), QStringLiteral("Velmora Player           v2.2.3"));
        QTRY_VERIFY(form->txtDummy->hasFocus());
        QCOMPARE(programEnds, 0);
    }

    void settingsDialogOnlyWhenLocationMissing() {
        WriteIni(QStringLiteral("bitrate"), QStringLiteral("priority"), QStringLiteral("2"));
        WriteIni(QStringLiteral("Download"), QStringLiteral("Buffer"), QStringLiteral("5"));

        form->Form_Load();

        QVERIFY(shell->opened.isEmpty());
        QCOMPARE(modals->settingsDialogs, 1);
        QCOMPARE(BufferMB, 5);
    }

    void storedLocation_data() {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("expected");
        QTest::newRow("trailing slash removed") << QStringLiteral("songs/") << QStringLiteral("songs");
        QTest::newRow("taken unchanged") << QStringLiteral("songs") << QStringLiteral("songs");
    }

    void storedLocation() {
        QFETCH(QString, stored);
        QFETCH(QString, expected);
        storeSettledSettings(env->root() + QLatin1Char('/') + stored);

        form->Form_Load();

        QCOMPARE(modals->settingsDialogs, 0);
        QCOMPARE(SaveFolder, env->root() + QLatin1Char('/') + expected);
        // A stored folder that does not exist is not made at start.
        QVERIFY(!QDir(SaveFolder).exists());
    }

    void leftoverDownloadsDeleted() {
        const QString save = env->root() + QStringLiteral("/save");
        QDir().mkpath(save + QStringLiteral("/complete"));
        QDir().mkpath(save + QStringLiteral("/code=folder.wmv"));
        const QStringList gone = {QStringLiteral("code=1234type=B0101.wmv"), QStringLiteral("code=1234type=B0101_7.wmv"),
                                  QStringLiteral("outD3.wmv")};
        const QStringList kept = {QStringLiteral("holiday.jpg"), QStringLiteral("outDx.wmv"),
                                  QStringLiteral("code=1234type=B0101.wmv.part"), QStringLiteral("my code=1.wmv")};
        for (const QString& name : gone + kept) touch(save + QLatin1Char('/') + name);
        touch(save + QStringLiteral("/complete/code=1234type=B0101.wmv"));
        QDir().mkpath(env->appDataFolder() + QStringLiteral("/video"));
        touch(env->appDataFolder() + QStringLiteral("/video/work.tmp"));
        storeSettledSettings(save);

        form->Form_Load();

        for (const QString& name : gone) QVERIFY2(!QFile::exists(save + QLatin1Char('/') + name), qPrintable(name));
        for (const QString& name : kept) QVERIFY2(QFile::exists(save + QLatin1Char('/') + name), qPrintable(name));
        QVERIFY(QDir(save + QStringLiteral("/code=folder.wmv")).exists());
        QVERIFY(QFile::exists(save + QStringLiteral("/complete/code=1234type=B0101.wmv")));
        QVERIFY(QDir(env->appDataFolder() + QStringLiteral("/video")).isEmpty());
    }

    void leftoverDownloaderEndedBeforeLogin() {
        storeSettledSettings(env->root());
        QProcess* downloader = startFakeDownloader();

        form->Form_Load();

        QVERIFY(Ended(downloader));
        QCOMPARE(downloader->exitStatus(), QProcess::CrashExit);
    }

    void ownDownloadNames_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("own");
        QTest::newRow("song") << QStringLiteral("code=1234type=B0101.wmv") << true;
        QTest::newRow("song made unique") << QStringLiteral("code=1234type=B0101_7.wmv") << true;
        QTest::newRow("random") << QStringLiteral("outD3.wmv") << true;
        QTest::newRow("random, big number") << QStringLiteral("outD120.wmv") << true;
        QTest::newRow("random without number") << QStringLiteral("outD.wmv") << false;
        QTest::newRow("random, not a number") << QStringLiteral("outDx.wmv") << false;
        QTest::newRow("other extension") << QStringLiteral("code=1.avi") << false;
        QTest::newRow("user file") << QStringLiteral("holiday.jpg") << false;
        QTest::newRow("case differs") << QStringLiteral("CODE=1.wmv") << false;
    }

    void ownDownloadNames() {
        QFETCH(QString, name);
        QFETCH(bool, own);
        QCOMPARE(IsOwnDownloadName(name), own);
    }

    void bufferSetting_data() {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<int>("buffer");
        QTest::newRow("empty") << QString() << 1;
        QTest::newRow("number") << QStringLiteral("3") << 3;
        QTest::newRow("zero") << QStringLiteral("0") << 1;
        QTest::newRow("negative") << QStringLiteral("-4") << 1;
        QTest::newRow("garbage") << QStringLiteral("lots") << 1;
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
        QTRY_VERIFY(form->form2()->Command2->isVisible());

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
        QProcess* downloader = startFakeDownloader();

        mainWindow ? form->close() : form->form2()->close();

        QCOMPARE(programEnds, 1);
        QVERIFY(Ended(downloader));
        // Nothing is written to the settings file at shutdown.
        QCOMPARE(ReadIni(QStringLiteral("Download"), QStringLiteral("Buffer")), QString());
    }
};

QTEST_MAIN(TestStartup)
#include "tst_startup.moc"
