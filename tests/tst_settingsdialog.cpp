// The settings dialog on a real screen under Xvfb: what it shows for stored
// and damaged settings, the bitrate options and the buffer range, the sliders
// acting at once (also on a playing song), OK with its two refusals and its
// write test, Cancel, deleting the kept songs, the folder chooser and the
// placement beside the main window.
#include "core/Folders.h"
#include "core/Shared.h"
#include "core/modIniEdit.h"
#include "mainwindow/Form1.h"
#include "platform/MoviePlayer.h"
#include "player/Form2.h"
#include "player/Slider.h"
#include "settings/SettingRules.h"
#include "settings/frmSetting.h"
#include "support/ModalAnswer.h"
#include "support/TestWindows.h"
#include "support/TestEnv.h"
#include "support/TestMedia.h"

#include <QCheckBox>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileDialog>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QScopeGuard>
#include <QSlider>
#include <QtTest>
#include <memory>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// Only the start of each refusal text is compared. The two beginnings differ, so a test can tell
// which of the two checks in OK turned the folder down.
const QString kRootMessageStart = QStringLiteral("ドライブのルートは指定できません。");
const QString kNoAccessMessageStart = QStringLiteral("指定したファイル保存場所にはアクセスできないか");

// Makes a one-byte file; its folder must exist already. A failing QVERIFY in here records the
// failure but returns from this helper alone, so the calling test runs on.
void touch(const QString& path) {
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("x");
}

// Every file below `folder`, as paths relative to it.
QStringList filesBelow(const QString& folder) {
    // Collects paths relative to the folder, so that expected lists can be written without the
    // temporary root in front.
    QStringList files;
    const QDir root(folder);
    // Hidden and System are asked for so that a leftover dot file or special entry is listed too.
    // Folders are not listed: an empty "complete" still gives an empty result.
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext()) files << root.relativeFilePath(it.next());
    // A directory is read in no fixed order. Sorting lets callers compare the result with a plain
    // list, provided that list is sorted as well.
    files.sort();
    return files;
}

// A folder the program can see but not write into: for a normal user one
// without write permission; root writes everywhere, so then a folder of the
// proc file system, which takes no new files.
QString UnwritableFolder(const QString& scratch) {
    // Root ignores permission bits, so a read-only folder would accept the write test and the
    // refusal would not be seen.
    if (::geteuid() == 0) return QStringLiteral("/proc/self");
    const QString folder = scratch + QStringLiteral("/readonly");
    // The folder is made first and closed to writing afterwards; 0555 leaves reading and entering
    // allowed, so it still counts as an existing folder.
    QDir().mkpath(folder);
    ::chmod(QFile::encodeName(folder).constData(), 0555);
    return folder;
}

// Reads a setting back through the program's own reader, so a test sees what the program would
// see. A key that is not stored compares equal to QString(), which the tests use to show that
// nothing was written.
QString ini(const char* section, const char* key) {
    return ReadIni(QString::fromLatin1(section), QString::fromLatin1(key));
}

}  // namespace

// Drives the real dialog through its widgets and compares four things: what the widgets show, what
// the settings file holds, the shared variables (BufferMB, PlayVolume, RandomVolume, SaveFolder)
// and what lies on disk. Each test opens the dialog with openDialog() after it has stored its
// settings, because the stored values are read on the way to the open dialog. Message boxes are
// answered by a callback that has to be set up before the click that raises them. The _data
// functions supply the rows for the test of the same name.
class TestSettingsDialog : public QObject {
    Q_OBJECT

    std::unique_ptr<TestEnv> env;
    // Declared after the environment and before the dialog, so that even plain destruction, which
    // runs in reverse order, takes the dialog first and the environment last.
    std::unique_ptr<Form1> main;
    std::unique_ptr<frmSetting> dialog;
    // Texts of the boxes answered in the running test, in order. One test object serves all the
    // test functions, so init() has to empty the list.
    QStringList messages;

    // Opens the dialog as the program does (modal, owned by the main window)
    // without blocking the test.
    frmSetting* openDialog() {
        // Replaces a dialog from an earlier call. The test keeps the pointer, so the widgets can
        // still be read after OK or Cancel has hidden the dialog.
        dialog = main->NewSettingsDialog();
        dialog->open();
        // A null result reports the failure to the caller. The tests check it with QVERIFY(d)
        // themselves, since a QVERIFY in here could not end the test function.
        if (!QTest::qWaitForWindowExposed(dialog.get())) return nullptr;
        return dialog.get();
    }
    // Answers the next message box with `button` and records its text.
    void answerNextMessage(QMessageBox::StandardButton button = QMessageBox::Ok) {
        // The callback looks at the type first because the settings dialog is itself modal;
        // anything but a message box is left alone. If no box comes up, nothing is recorded, and
        // tests for an accepted OK rely on that empty list.
        AnswerNextModal([this, button](QWidget* modal) {
            auto* box = qobject_cast<QMessageBox*>(modal);
            if (!box) return;
            messages << box->text();
            box->button(button)->click();
        });
    }
    // Presses OK with an answer ready for a possible refusal. The answer is set up first because
    // click() comes back only after the box has been closed; after this call the messages can be
    // checked directly.
    void pressOk() {
        answerNextMessage();
        dialog->Command2->click();
    }

private slots:
    // Qt Test runs this before each test function and again before each data row. The environment
    // comes first, then the shared variables are put back, and the main window is built last so
    // that it starts from both.
    void init() {
        env = std::make_unique<TestEnv>();
        ResetSharedState();
        messages.clear();
        main = std::make_unique<Form1>();
    }

    // Takes things down in the reverse order of init(): the dialog before the main window that
    // owns it, and the environment last, while nothing uses its folders any more. It also runs
    // after a failed test.
    void cleanup() {
        dialog.reset();
        main.reset();
        env.reset();
    }

    // Pins the defaults used when there is no settings file: no bitrate chosen, the widest buffer
    // range with its lowest value, and both volumes at their own default.
    void firstRunState() {
        frmSetting* d = openDialog();
        QVERIFY(d);
        QCOMPARE(d->windowTitle(), QStringLiteral("設定変更"));
        QCOMPARE(d->pos(), QPoint(0, 350));
        QCOMPARE(d->size(), QSize(815, 376));
        QVERIFY(d->windowFlags() & Qt::WindowStaysOnTopHint);
        for (QRadioButton* option : d->Option2) QVERIFY(!option->isChecked());
        QCOMPARE(d->Slider3->minimum(), 1);
        QCOMPARE(d->Slider3->maximum(), 20);
        QCOMPARE(d->Slider3->value(), 1);
        QCOMPARE(d->Label8[0]->text(), QStringLiteral("1MB"));
        QCOMPARE(d->Label8[1]->text(), QStringLiteral("20MB"));
        // The numbering is easy to mix up: Slider1 is the volume of random play (default 65),
        // Slider2 the volume of normal play (default 90).
        QCOMPARE(d->Slider1->value(), 65);
        QCOMPARE(d->Slider2->value(), 90);
        QVERIFY(d->Check1->isChecked());
        QVERIFY(!d->Check2->isChecked());
        // With no location stored, the box offers a folder below the home folder, here the one of
        // the test environment.
        QCOMPARE(d->txtLoc->text(), env->home() + QStringLiteral("/Velmora_player/video"));
        QVERIFY(d->Timer1->isActive());
        QCOMPARE(d->Timer1->interval(), 50);
        // Opening writes nothing.
        QVERIFY(!QFile::exists(env->settingsFile()));
    }

    void captions() {
        frmSetting* d = openDialog();
        QVERIFY(d);
        QCOMPARE(d->Frame1->title(), QStringLiteral("演奏した楽曲ファイルの保存"));
        QCOMPARE(d->Label2->text(), QStringLiteral("保存場所"));
        QCOMPARE(d->Command1->text(), QStringLiteral("参照"));
        QCOMPARE(d->Check1->text(),
                 QStringLiteral("ファイルに保存されている楽曲はオフラインで再生する　（一度演奏した楽曲はログインしていない状態で再生可能）"));
        QCOMPARE(d->Command4->text(), QStringLiteral("全ファイルを削除"));
        QCOMPARE(d->Frame3->title(), QStringLiteral("再生ファイルのビットレート"));
        QCOMPARE(d->Option2[0]->text(), QStringLiteral("300k 優先"));
        QCOMPARE(d->Option2[1]->text(), QStringLiteral("600k 優先"));
        QCOMPARE(d->Option2[2]->text(), QStringLiteral("1M   優先"));
        QCOMPARE(d->Label5->text(), QStringLiteral("優先するビットレートが存在しない場合は600kを表示します。"));
        QCOMPARE(d->Frame4->title(), QStringLiteral("起動中の動作"));
        QCOMPARE(d->Check2->text(), QStringLiteral("楽曲がかかっていないときは以下の音量でランダム再生する"));
        QCOMPARE(d->Label9->text(), QStringLiteral("曲を入れていないときにBGMとしてランダム再生します"));
        QCOMPARE(d->Frame5->title(), QStringLiteral("音量"));
        QCOMPARE(d->Label7->text(), QStringLiteral("再生時の音量を設定します"));
        QCOMPARE(d->Frame6->title(), QStringLiteral("再生開始までのバッファ量"));
        QCOMPARE(d->Label6->text(),
                 QStringLiteral("回線速度が不安定で、再生が途中で止まってしまう場合はバッファ量を大きくしてください"));
        QCOMPARE(d->Command2->text(), QStringLiteral("OK"));
        QCOMPARE(d->Command3->text(), QStringLiteral("キャンセル"));
        // Every control lies inside the dialog and its captions are not cut.
        for (QWidget* w : d->findChildren<QWidget*>()) {
            // Widgets hidden inside the dialog are skipped. findChildren() goes down through the
            // frames, so a control is measured against its direct parent, in whose coordinates
            // geometry() is given, and not against the dialog.
            if (!w->isVisibleTo(d) || w->parentWidget() == nullptr) continue;
            QVERIFY2(w->parentWidget()->rect().contains(w->geometry()), qPrintable(w->metaObject()->className()));
        }
        // Check boxes and radio buttons draw indicator and text within their width. A size hint
        // wider than the button, for instance after a change of font or caption, means that the
        // end of the text is lost.
        for (QAbstractButton* b : d->findChildren<QAbstractButton*>()) {
            if (qobject_cast<QCheckBox*>(b) || qobject_cast<QRadioButton*>(b))
                QVERIFY2(b->sizeHint().width() <= b->width(), qPrintable(b->text()));
        }
    }

    // The first six columns are the stored texts, where an empty one means that the key is not
    // written; the other columns are what the dialog has to show. An option of -1 stands for no
    // radio button ticked.
    void storedValuesShown_data() {
        QTest::addColumn<QString>("priority");
        QTest::addColumn<QString>("buffer");
        QTest::addColumn<QString>("playVolume");
        QTest::addColumn<QString>("randomVolume");
        QTest::addColumn<QString>("randomActive");
        QTest::addColumn<QString>("useCache");
        QTest::addColumn<int>("option");
        QTest::addColumn<int>("lower");
        QTest::addColumn<int>("upper");
        QTest::addColumn<int>("bufferValue");
        QTest::addColumn<int>("play");
        QTest::addColumn<int>("random");
        QTest::addColumn<bool>("randomTicked");
        QTest::addColumn<bool>("cacheTicked");
        // clang-format off
        QTest::newRow("300k, all set")     << "0" << "4"  << "70"  << "30" << "1"   << "1"   << 0 << 1 << 6  << 4  << 70 << 30 << true  << true;
        // Priority 1 gives the range 1 to 12, and 12 is still inside. The volumes 0 and 100 are
        // the ends of their range and are taken as they are.
        QTest::newRow("600k")              << "1" << "12" << "0"   << "100"<< "0"   << "0"   << 1 << 1 << 12 << 12 << 0  << 100<< false << false;
        // Priority 2 moves the lower end of the range to 2. With UseCache missing the cache box is
        // ticked, while a missing Active leaves random play off.
        QTest::newRow("1M")                << "2" << "20" << "55"  << "45" << ""    << ""    << 2 << 2 << 20 << 20 << 55 << 45 << false << true;
        // A missing buffer counts as 1, which lies below the range 2 to 20 of this option, so the
        // slider shows 2.
        QTest::newRow("1M, empty buffer")  << "2" << ""   << ""    << ""   << ""    << ""    << 2 << 2 << 20 << 2  << 90 << 65 << false << true;
        // 9 was stored but 300k ends at 6, so the slider shows 6. The file keeps its 9, as the
        // comparison of the file at the end of the test shows.
        QTest::newRow("buffer raised past 300k") << "0" << "9" << "" << "" << "" << ""     << 0 << 1 << 6  << 6  << 90 << 65 << false << true;
        // Without a bitrate the range is 1 to 20, so 33 is brought down to 20.
        QTest::newRow("buffer past 20, none") << "" << "33" << ""  << ""   << ""    << ""    << -1 << 1 << 20 << 20 << 90 << 65 << false << true;
        // A number that matches no option is treated like a missing one: nothing ticked and the
        // full range, in which the stored 3 stays.
        QTest::newRow("priority not an option") << "7" << "3" << "" << ""  << ""    << ""    << -1 << 1 << 20 << 3  << 90 << 65 << false << true;
        QTest::newRow("priority text")     << "high" << "" << ""   << ""   << ""    << ""    << -1 << 1 << 20 << 1  << 90 << 65 << false << true;
        // Text that is not a plain whole number falls back to the default; "1e2" is not read as
        // 100. The two boxes also differ: "yes" does not tick random play, and "no" does not clear
        // the cache box.
        QTest::newRow("volumes not numbers") << "1" << "x" << "loud" << "1e2" << "yes" << "no" << 1 << 1 << 12 << 1 << 90 << 65 << false << true;
        // Out of range is handled in two ways. The buffer is moved to the nearest end (-3 becomes
        // 1), but a volume goes back to its default: 150 becomes 90, not 100, and -1 becomes 65,
        // not 0.
        QTest::newRow("volumes out of range") << "1" << "-3" << "150" << "-1" << "" << "" << 1 << 1 << 12 << 1 << 90 << 65 << false << true;
        // clang-format on
    }

    void storedValuesShown() {
        QFETCH(QString, priority);
        QFETCH(QString, buffer);
        QFETCH(QString, playVolume);
        QFETCH(QString, randomVolume);
        QFETCH(QString, randomActive);
        QFETCH(QString, useCache);
        // Leaves the key out for an empty text, so such rows test a missing key and not a key with
        // an empty value.
        const auto store = [](const char* section, const char* key, const QString& value) {
            if (!value.isEmpty()) WriteIni(QString::fromLatin1(section), QString::fromLatin1(key), value);
        };
        store("bitrate", "priority", priority);
        store("Download", "Buffer", buffer);
        store("Play", "Volume", playVolume);
        store("Randomplay", "Volume", randomVolume);
        store("Randomplay", "Active", randomActive);
        store("Download", "UseCache", useCache);
        // 5 is the buffer value of none of the rows, so a slider handler that ran while the dialog
        // was being filled would show up below.
        BufferMB = 5;
        // The raw bytes are kept, not the parsed values, so that even a rewrite with the same
        // contents in another layout would be noticed.
        const QByteArray before = [&] {
            QFile f(env->settingsFile());
            return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
        }();

        frmSetting* d = openDialog();
        QVERIFY(d);

        QFETCH(int, option);
        QFETCH(int, lower);
        QFETCH(int, upper);
        QFETCH(int, bufferValue);
        QFETCH(int, play);
        QFETCH(int, random);
        QFETCH(bool, randomTicked);
        QFETCH(bool, cacheTicked);
        // With option -1 the comparison is false for all three buttons, so this also checks that
        // none is ticked.
        for (int i = 0; i < 3; ++i) QCOMPARE(d->Option2[i]->isChecked(), i == option);
        QCOMPARE(d->Slider3->minimum(), lower);
        QCOMPARE(d->Slider3->maximum(), upper);
        QCOMPARE(d->Slider3->value(), bufferValue);
        QCOMPARE(d->Label8[0]->text(), QString::number(lower) + QStringLiteral("MB"));
        QCOMPARE(d->Label8[1]->text(), QString::number(upper) + QStringLiteral("MB"));
        QCOMPARE(d->Slider2->value(), play);
        QCOMPARE(d->Slider1->value(), random);
        QCOMPARE(d->Check2->isChecked(), randomTicked);
        QCOMPARE(d->Check1->isChecked(), cacheTicked);
        // Showing the stored values changes nothing: no slider handler ran.
        QCOMPARE(BufferMB, 5);
        // These are the values from before the dialog was opened. A handler that ran with the
        // slider at 90 would have left -1000 in PlayVolume.
        QCOMPARE(PlayVolume, 0.0f);
        QCOMPARE(RandomVolume, 0);
        QFile after(env->settingsFile());
        QCOMPARE(after.open(QIODevice::ReadOnly) ? after.readAll() : QByteArray(), before);
    }

    // The rows start from a stored option (-1 for none) and buffer, then click another option. The
    // value is moved only as far as the new range demands, and is kept if it fits.
    void optionChangesBufferRange_data() {
        QTest::addColumn<int>("startOption");
        QTest::addColumn<int>("startValue");
        QTest::addColumn<int>("option");
        QTest::addColumn<int>("value");
        QTest::addColumn<int>("lower");
        QTest::addColumn<int>("upper");
        // 300k ends at 6, so 10 comes down to 6.
        QTest::newRow("10 → 300k") << -1 << 10 << 0 << 6 << 1 << 6;
        // This is the one option whose range starts at 2, so here the value has to go up.
        QTest::newRow("1 → 1M") << -1 << 1 << 2 << 2 << 2 << 20;
        QTest::newRow("15 → 600k") << 2 << 15 << 1 << 12 << 1 << 12;
        QTest::newRow("5 → 600k keeps 5") << -1 << 5 << 1 << 5 << 1 << 12;
        // 2 is the lowest value on 1M and lies inside 1 to 6 as well; changing the range must not
        // reset the slider to an end.
        QTest::newRow("2 on 1M → 300k keeps 2") << 2 << 2 << 0 << 2 << 1 << 6;
        QTest::newRow("4 on 300k → 1M keeps 4") << 0 << 4 << 2 << 4 << 2 << 20;
    }

    void optionChangesBufferRange() {
        QFETCH(int, startOption);
        QFETCH(int, startValue);
        if (startOption >= 0) WriteIni(QStringLiteral("bitrate"), QStringLiteral("priority"), QString::number(startOption));
        WriteIni(QStringLiteral("Download"), QStringLiteral("Buffer"), QString::number(startValue));
        // Sets the size in use to the stored one, as in a running program, so that a change made
        // by the option click alone can be told apart below.
        BufferMB = startValue;
        frmSetting* d = openDialog();
        QVERIFY(d);
        QCOMPARE(d->Slider3->value(), startValue);

        QFETCH(int, option);
        // The click goes near the left edge, onto the round indicator. A radio button does not
        // react to a click beyond its text, and the middle of a wide button may lie there.
        QTest::mouseClick(d->Option2[option], Qt::LeftButton, {}, QPoint(8, d->Option2[option]->height() / 2));
        QVERIFY(d->Option2[option]->isChecked());

        QFETCH(int, value);
        QFETCH(int, lower);
        QFETCH(int, upper);
        QCOMPARE(d->Slider3->value(), value);
        QCOMPARE(d->Slider3->minimum(), lower);
        QCOMPARE(d->Slider3->maximum(), upper);
        QCOMPARE(d->Label8[0]->text(), QString::number(lower) + QStringLiteral("MB"));
        QCOMPARE(d->Label8[1]->text(), QString::number(upper) + QStringLiteral("MB"));
        // The new range reaches the buffer size in use only through OK.
        QCOMPARE(BufferMB, startValue);
        // The file still has the old buffer and the old priority too: picking an option writes
        // nothing by itself.
        QCOMPARE(ini("Download", "Buffer"), QString::number(startValue));
        QCOMPARE(ini("bitrate", "priority"), startOption >= 0 ? QString::number(startOption) : QString());

        // What OK stores is what the run uses.
        d->txtLoc->setText(env->root() + QStringLiteral("/songs"));
        pressOk();
        QVERIFY(!d->isVisible());
        QCOMPARE(ini("Download", "Buffer"), QString::number(value));
        QCOMPARE(BufferMB, value);
    }

    // Names of one, three and no characters are refused with the message about the drive root,
    // before any attempt to make a folder.
    void okRefusesDriveRoot_data() {
        QTest::addColumn<QString>("typed");
        QTest::newRow("root") << QStringLiteral("/");
        QTest::newRow("three characters") << QStringLiteral("/ab");
        QTest::newRow("empty") << QString();
    }

    // Changes each setting to a value other than its default and then lets OK fail at the folder.
    // What is found in the file afterwards shows the order in which OK stores.
    void okRefusesDriveRoot() {
        QFETCH(QString, typed);
        frmSetting* d = openDialog();
        QVERIFY(d);
        // The option is set before the buffer slider because it fixes that slider's range: on 1M
        // the 7 below lies inside 2 to 20.
        d->Option2[2]->click();
        d->Check2->setChecked(true);
        d->Check1->setChecked(false);
        // The sliders get three different positions, so a value stored under the wrong key would
        // not go unnoticed.
        d->Slider1->setSliderPosition(40);
        d->Slider2->setSliderPosition(75);
        d->Slider3->setSliderPosition(7);
        d->txtLoc->setText(typed);

        pressOk();

        QCOMPARE(messages.size(), 1);
        QVERIFY(messages[0].startsWith(kRootMessageStart));
        QVERIFY(messages[0].endsWith(QStringLiteral("\nフォルダは自動的に作成されます。")));
        QVERIFY(d->isVisible());
        // 0 is the result of a dialog that has not been accepted; together with the dialog still
        // being visible it shows that OK did not finish.
        QCOMPARE(d->result(), 0);
        // Steps before the folder are stored; the folder and what follows it are not.
        QCOMPARE(ini("bitrate", "priority"), QStringLiteral("2"));
        QCOMPARE(ini("Randomplay", "Active"), QStringLiteral("1"));
        QCOMPARE(ini("Download", "Buffer"), QStringLiteral("7"));
        QCOMPARE(ini("Play", "Volume"), QStringLiteral("75"));
        QCOMPARE(ini("Randomplay", "Volume"), QStringLiteral("40"));
        // The location was refused, and UseCache is stored after it, so neither key exists
        // although Check1 was changed.
        QCOMPARE(ini("Download", "Location"), QString());
        QCOMPARE(ini("Download", "UseCache"), QString());
        QCOMPARE(SaveFolder, QString());
    }

    // The plain case, in which OK goes through all its steps: settings stored, the folder and its
    // "complete" made, the write test done and cleared away.
    void okWithWritableFolder() {
        const QString typed = env->root() + QStringLiteral("/songs/karaoke/");
        frmSetting* d = openDialog();
        QVERIFY(d);
        d->Option2[0]->click();
        d->txtLoc->setText(typed);

        pressOk();

        QVERIFY(messages.isEmpty());
        QVERIFY(!d->isVisible());
        QCOMPARE(d->result(), int(QDialog::Accepted));
        // The file keeps the text as typed, with the slash at its end, while SaveFolder drops it.
        // Code that joins paths can therefore add its own slash to SaveFolder.
        QCOMPARE(ini("Download", "Location"), typed);
        QCOMPARE(SaveFolder, env->root() + QStringLiteral("/songs/karaoke"));
        QVERIFY(QFileInfo(SaveFolder + QStringLiteral("/complete")).isDir());
        QVERIFY(filesBelow(SaveFolder).isEmpty());  // no test.dat left
        QCOMPARE(ini("Download", "UseCache"), QStringLiteral("1"));
        QCOMPARE(ini("bitrate", "priority"), QStringLiteral("0"));
        // Controls that were not touched are stored too, with the defaults they showed: random
        // play off, buffer 1, volumes 90 and 65.
        QCOMPARE(ini("Randomplay", "Active"), QStringLiteral("0"));
        QCOMPARE(ini("Download", "Buffer"), QStringLiteral("1"));
        QCOMPARE(ini("Play", "Volume"), QStringLiteral("90"));
        QCOMPARE(ini("Randomplay", "Volume"), QStringLiteral("65"));
    }

    // With no radio button ticked OK leaves the priority key out and does not put an option in its
    // place; the rest is stored as usual.
    void okWithoutBitrateStoresNone() {
        frmSetting* d = openDialog();
        QVERIFY(d);
        d->txtLoc->setText(env->root() + QStringLiteral("/songs"));
        pressOk();
        QVERIFY(!d->isVisible());
        QCOMPARE(ini("bitrate", "priority"), QString());
        QCOMPARE(ini("Download", "Location"), env->root() + QStringLiteral("/songs"));
    }

    // The write test must not take over a file of the user's that has the name test.dat: it has to
    // keep both its place and its contents.
    void okKeepsUsersTestDat() {
        const QString folder = env->root() + QStringLiteral("/songs");
        QDir().mkpath(folder + QStringLiteral("/complete"));
        QFile mine(folder + QStringLiteral("/test.dat"));
        QVERIFY(mine.open(QIODevice::WriteOnly));
        mine.write("my own notes");
        // Closing writes the text out before OK looks at the folder, and lets the same object open
        // the file again for the check below.
        mine.close();
        frmSetting* d = openDialog();
        QVERIFY(d);
        d->txtLoc->setText(folder);

        pressOk();

        QVERIFY(messages.isEmpty());
        QVERIFY(!d->isVisible());
        QCOMPARE(filesBelow(folder), QStringList{QStringLiteral("test.dat")});
        QVERIFY(mine.open(QIODevice::ReadOnly));
        QCOMPARE(mine.readAll(), QByteArray("my own notes"));
    }

    // The second refusal: the name is acceptable but the write test fails. Unlike the refusal of a
    // drive root, this one comes after the location has been stored.
    void okWithUnwritableFolder() {
        const QString folder = UnwritableFolder(env->root());
        frmSetting* d = openDialog();
        QVERIFY(d);
        d->txtLoc->setText(folder);

        pressOk();

        QCOMPARE(messages.size(), 1);
        QVERIFY(messages[0].startsWith(kNoAccessMessageStart));
        QVERIFY(messages[0].endsWith(QStringLiteral("\n場所を選択しなおしてください。")));
        QVERIFY(d->isVisible());
        // The folder exists, so it is stored and in use; nothing is left in it.
        QCOMPARE(ini("Download", "Location"), folder);
        QCOMPARE(SaveFolder, folder);
        QVERIFY(!QFile::exists(folder + QStringLiteral("/test.dat")));
    }

    // A folder that cannot be made, or whose name the settings file cannot
    // hold as it is, is neither stored nor used: the user is told and chooses again.
    void okWithFolderThatCannotBeStored_data() {
        QTest::addColumn<QString>("name");
        // The proc file system lets nobody make a folder, not even root, so this row holds for any
        // user.
        QTest::newRow("cannot be made") << QStringLiteral("/proc/velmora-songs");
        QTest::newRow("not in the code page") << QStringLiteral("@/歌\U0001F3A4");
        // The blank at the end would be lost when the setting is read back, and the program would
        // then use another folder than the one chosen.
        QTest::newRow("trailing blank") << QStringLiteral("@/songs ");
        // 1100 letters go well past the longest location that reads back, 1023 bytes (see
        // locationReadsBack).
        QTest::newRow("longer than a setting") << QStringLiteral("@/") + QString(1100, QLatin1Char('s'));
        QTest::newRow("relative") << QStringLiteral("karaoke/songs");
        // Only the user's own "~" is expanded. With a name behind it the text stays as typed and
        // counts as a relative path.
        QTest::newRow("another user's home") << QStringLiteral("~nobody/songs");
        // The toolkit reads a leading ":" as one of its resources: still relative on disk.
        QTest::newRow("resource form") << QStringLiteral(":data/video");
        QTest::newRow("resource root form") << QStringLiteral(":/video");
    }

    void okWithFolderThatCannotBeStored() {
        QFETCH(QString, name);
        name.replace(QLatin1Char('@'), env->root());
        // A valid location is stored beforehand, so the test can show that a refused one replaces
        // neither the setting nor the folder in use.
        const QString previous = env->root() + QStringLiteral("/previous");
        QDir().mkpath(previous);
        WriteIni(QStringLiteral("Download"), QStringLiteral("Location"), previous);
        // A relative folder would be made in the current folder: an empty one of the test's own.
        const QString current = env->root() + QStringLiteral("/current");
        QDir().mkpath(current);
        const QString before = QDir::currentPath();
        QVERIFY(QDir::setCurrent(current));
        // A guard is used because a failing QVERIFY or QCOMPARE leaves the function at once. It
        // restores the current folder before cleanup() removes the environment this folder belongs
        // to.
        const auto restore = qScopeGuard([&] { QDir::setCurrent(before); });
        frmSetting* d = openDialog();
        QVERIFY(d);
        d->txtLoc->setText(name);

        pressOk();

        QCOMPARE(messages.size(), 1);
        QVERIFY(messages[0].startsWith(kNoAccessMessageStart));
        QVERIFY(d->isVisible());
        QCOMPARE(ini("Download", "Location"), previous);
        QCOMPARE(SaveFolder, previous);
        // Nothing of the refused folder is made, wherever the path points.
        if (name.startsWith(QLatin1Char('/'))) QVERIFY(!QFileInfo::exists(name));
        // Hidden and special entries are included, so nothing a relative name might have created
        // here is overlooked.
        QCOMPARE(QDir(current).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot),
                 QStringList());
        // The old folder stays in use but is not tested for writing again, so no file may appear
        // in it.
        QVERIFY(filesBelow(previous).isEmpty());
    }

    // A folder that is fine but whose name the settings file does not take
    // (a damaged or write-protected file) is not in use: refused as one that
    // cannot be written, the dialog stays open.
    void okWhenTheSettingsFileTakesNoWrite_data() {
        QTest::addColumn<QString>("settingsFile");
        QTest::newRow("a folder in its place") << QStringLiteral("folder");
        QTest::newRow("a pipe in its place") << QStringLiteral("pipe");
        QTest::newRow("too long to be rewritten") << QStringLiteral("huge");
        QTest::newRow("write-protected") << QStringLiteral("read-only");
    }
    void okWhenTheSettingsFileTakesNoWrite() {
        QFETCH(QString, settingsFile);
        const QString previous = env->root() + QStringLiteral("/previous");
        // Written as raw bytes and not through WriteIni, since this test needs the file in exact
        // states that the program's own writer would not produce.
        const QByteArray stored = "[Download]\r\nLocation=" + QFile::encodeName(previous) + "\r\n";
        const auto writeSettings = [this](const QByteArray& bytes) {
            QDir().mkpath(env->appDataFolder());
            QFile file(env->settingsFile());
            QVERIFY(file.open(QIODevice::WriteOnly));
            QCOMPARE(file.write(bytes), bytes.size());
        };
        // Stays empty for the folder and the pipe, from which no setting can be read. The other
        // two files can still be read, so they must go on giving the old location.
        QString expected;  // what [Download] Location reads afterwards
        if (settingsFile == QLatin1String("folder")) {
            QVERIFY(QDir().mkpath(env->settingsFile()));
        } else if (settingsFile == QLatin1String("pipe")) {
            QDir().mkpath(env->appDataFolder());
            // Opening a pipe for reading normally waits until someone writes. That the test gets
            // past opening the dialog and pressing OK shows that the settings code does not hang
            // on one.
            QCOMPARE(::mkfifo(QFile::encodeName(env->settingsFile()).constData(), 0600), 0);
        } else if (settingsFile == QLatin1String("huge")) {
            // The real entry goes in front of the filler, which is repeated until the file has at
            // least 17 MiB. Reading still finds the location; it is rewriting that has to be
            // refused.
            QByteArray bytes = stored + "[Filler]\r\n";
            while (bytes.size() < 17 * 1024 * 1024) bytes += "filler=0123456789012345678901234567890123456789\r\n";
            writeSettings(bytes);
            expected = previous;
        } else {
            if (::geteuid() == 0) QSKIP("file permissions do not bind root");
            writeSettings(stored);
            // Done after the contents are written, because the file could not be opened for
            // writing any more.
            QVERIFY(QFile::setPermissions(env->settingsFile(), QFileDevice::ReadOwner));
            expected = previous;
        }
        frmSetting* d = openDialog();
        QVERIFY(d);
        const QString typed = env->root() + QStringLiteral("/songs");
        d->txtLoc->setText(typed);

        pressOk();

        QCOMPARE(messages.size(), 1);
        QVERIFY(messages[0].startsWith(kNoAccessMessageStart));
        QVERIFY(d->isVisible());
        QCOMPARE(ini("Download", "Location"), expected);
        // What matters is that the typed folder is not in use: the next start would read another
        // location, and songs kept now would not be found.
        QVERIFY(SaveFolder != typed);
    }

    // "~" names the home folder, as in a shell; the box then shows the folder stored.
    void okExpandsTheHomeFolder_data() {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("below");
        // The rows cover "~" with and without a slash at the end, and on its own. "~" is a single
        // character but is not refused as a drive root, so it is expanded before that check.
        QTest::newRow("~/karaoke") << QStringLiteral("~/karaoke") << QStringLiteral("/karaoke");
        QTest::newRow("~/karaoke/") << QStringLiteral("~/karaoke/") << QStringLiteral("/karaoke/");
        QTest::newRow("~ alone") << QStringLiteral("~") << QString();
    }
    void okExpandsTheHomeFolder() {
        QFETCH(QString, typed);
        QFETCH(QString, below);
        const QString expanded = env->home() + below;
        frmSetting* d = openDialog();
        QVERIFY(d);
        d->txtLoc->setText(typed);

        pressOk();

        QVERIFY(messages.isEmpty());
        QVERIFY(!d->isVisible());
        // The box, the file and the folder in use must agree on the expanded path; a slash typed
        // at the end is kept in the first two.
        QCOMPARE(d->txtLoc->text(), expanded);
        QCOMPARE(ini("Download", "Location"), expanded);
        QCOMPARE(SaveFolder, SaveFolderFromSetting(expanded));
        QVERIFY(QFileInfo(SaveFolder + QStringLiteral("/complete")).isDir());
        // If the expansion were left out, a folder really named "~" would turn up in the current
        // folder.
        QVERIFY(!QFileInfo::exists(QDir::current().filePath(QStringLiteral("~"))));
    }

    // Cancel is no undo. The buffer slider stores and applies each move, the volume sliders apply
    // theirs without storing, and the option and the folder wait for OK. The test checks all three
    // kinds after Cancel.
    void cancelKeepsWhatTheSlidersDid() {
        // A known value is stored so that a write from the volume slider, moved to 30 below, would
        // be seen.
        WriteIni(QStringLiteral("Play"), QStringLiteral("Volume"), QStringLiteral("90"));
        frmSetting* d = openDialog();
        QVERIFY(d);
        // 600k gives the range 1 to 12, so position 8 below is taken unchanged.
        d->Option2[1]->click();
        d->txtLoc->setText(env->root() + QStringLiteral("/elsewhere"));
        d->Slider3->setSliderPosition(8);
        // Stored at once, at every move.
        QCOMPARE(ini("Download", "Buffer"), QStringLiteral("8"));
        QCOMPARE(BufferMB, 8);
        d->Slider2->setSliderPosition(30);
        d->Slider1->setSliderPosition(20);

        d->Command3->click();

        QVERIFY(!d->isVisible());
        QCOMPARE(d->result(), int(QDialog::Rejected));
        QCOMPARE(ini("Download", "Buffer"), QStringLiteral("8"));
        QCOMPARE(BufferMB, 8);
        // The volumes stay in effect, unstored.
        QCOMPARE(PlayVolume, -7000.0f);
        QCOMPARE(RandomVolume, -8000);
        QCOMPARE(ini("Play", "Volume"), QStringLiteral("90"));
        QCOMPARE(ini("Randomplay", "Volume"), QString());
        QCOMPARE(ini("bitrate", "priority"), QString());
        QCOMPARE(ini("Download", "Location"), QString());
        QVERIFY(!QFileInfo::exists(env->root() + QStringLiteral("/elsewhere")));
    }

    // Only the songs the program kept there go: "complete" may belong to
    // another program too (a save folder such as ~/Downloads). A stored
    // location is taken as OK takes it: "~" is the home folder, and a relative
    // one names no folder of ours (not one below wherever the program started).
    void deleteAll_data() {
        QTest::addColumn<QString>("stored");  // "@": the test's root, also the current folder
        QTest::addColumn<bool>("yes");
        QTest::addColumn<bool>("deletes");
        QTest::newRow("no") << QStringLiteral("@/save") << false << false;
        QTest::newRow("yes") << QStringLiteral("@/save") << true << true;
        QTest::newRow("yes, location ends in /") << QStringLiteral("@/save/") << true << true;
        // The home folder lies directly below the test's root, so "~/../save" leads back to the
        // same folder as "@/save", but only if "~" is expanded.
        QTest::newRow("yes, location below ~") << QStringLiteral("~/../save") << true << true;
        // The current folder is the test's root, so "save" would lead to the very folder with the
        // songs if it were resolved against it. They must all still be there.
        QTest::newRow("yes, relative location") << QStringLiteral("save") << true << false;
    }

    void deleteAll() {
        QFETCH(QString, stored);
        QFETCH(bool, yes);
        QFETCH(bool, deletes);
        const QString save = env->root() + QStringLiteral("/save");
        const QString before = QDir::currentPath();
        QVERIFY(QDir::setCurrent(env->root()));
        const auto restore = qScopeGuard([&] { QDir::setCurrent(before); });
        // The second form of name that counts as a kept song: "code=" and 155 digits, 160
        // characters in all, then "~", 16 lowercase hex digits and ".wmv".
        const QString cut = QStringLiteral("complete/code=") + QString(155, QLatin1Char('1')) +
                            QStringLiteral("~0123456789abcdef.wmv");
        const QStringList ours = {QStringLiteral("complete/code=1type=B0000.wmv"),
                                  QStringLiteral("complete/code=2type=B0101.wmv"), cut};
        // Near misses of the two forms, all of which must stay: a song outside "complete", a
        // hidden file, a name without the type part, one with a suffix, an unfinished ".part",
        // uppercase hex digits, an unrelated file and one in a subfolder.
        const QStringList others = {QStringLiteral("code=1type=B0000.wmv"),  // a download, not a kept song
                                    QStringLiteral("complete/.hidden"),
                                    QStringLiteral("complete/code=1.wmv"),
                                    QStringLiteral("complete/code=3type=B0000_2.wmv"),
                                    QStringLiteral("complete/code=4type=B0000.wmv.part"),
                                    QStringLiteral("complete/code=5~0123456789ABCDEF.wmv"),
                                    QStringLiteral("complete/holiday.jpg"),
                                    QStringLiteral("complete/sub/keep.wmv")};
        QDir().mkpath(save + QStringLiteral("/complete/sub"));
        for (const QString& file : ours + others) touch(save + QLatin1Char('/') + file);
        stored.replace(QLatin1Char('@'), env->root());
        WriteIni(QStringLiteral("Download"), QStringLiteral("Location"), stored);
        frmSetting* d = openDialog();
        QVERIFY(d);

        // Not answerNextMessage(), because this box has Yes and No buttons and its warning icon is
        // checked as well.
        AnswerNextModal([this, yes](QWidget* modal) {
            auto* box = qobject_cast<QMessageBox*>(modal);
            if (!box) return;
            messages << box->text();
            QCOMPARE(box->icon(), QMessageBox::Warning);
            box->button(yes ? QMessageBox::Yes : QMessageBox::No)->click();
        });
        d->Command4->click();

        QCOMPARE(messages, QStringList{QStringLiteral("これまでダウンロードした全ファイルを削除します。　よろしいですか？")});
        // After "No", or for a location that is not used, all the files remain. The list is sorted
        // because filesBelow() returns its paths sorted.
        QStringList left = deletes ? others : ours + others;
        left.sort();
        QCOMPARE(filesBelow(save), left);
        QVERIFY(d->isVisible());
    }

    void deleteAllWithNothingToDelete() {
        frmSetting* d = openDialog();
        QVERIFY(d);
        AnswerNextModal([](QWidget* modal) {
            if (auto* box = qobject_cast<QMessageBox*>(modal)) box->button(QMessageBox::Yes)->click();
        });
        d->Command4->click();  // no location stored: nothing happens, nothing is reported
        QVERIFY(d->isVisible());
        // A second box would be the active modal widget. Finding the dialog itself or none there
        // means that no message was left open.
        QVERIFY(!QApplication::activeModalWidget() || QApplication::activeModalWidget() == d);
    }

    // The two volumes belong to two ways of playing. A slider changes the player only if its own
    // kind of play is running, but its shared variable changes in any case.
    void volumeSlidersActOnThePlayingSong_data() {
        QTest::addColumn<bool>("randomPlaying");
        QTest::addColumn<bool>("playSlider");
        QTest::addColumn<bool>("playerChanges");
        QTest::newRow("play volume, normal play") << false << true << true;
        QTest::newRow("play volume, random play") << true << true << false;
        QTest::newRow("random volume, random play") << true << false << true;
        QTest::newRow("random volume, normal play") << false << false << false;
    }

    void volumeSlidersActOnThePlayingSong() {
        QFETCH(bool, randomPlaying);
        QFETCH(bool, playSlider);
        QFETCH(bool, playerChanges);
        // A clip of 30 seconds, long enough to be still playing while the dialog is opened and the
        // slider moved.
        const QString clip = testmedia::ToneVideo(30.0, 440);
        QVERIFY(!clip.isEmpty());
        Form2* player = AttachPlayerWindow(*main);
        // This change does run the main window's change event and stores 90; the last comparison
        // below relies on it.
        main->Slider1->setValue(90);
        platform::MoviePlayer* movie = player->MoviePlayer1;
        // -1000 is the volume for position 90, and differs from the -6000 that position 40 gives,
        // so it is plain whether the slider reached the player.
        movie->setVolume(-1000);
        movie->setFileName(clip);
        movie->Play();
        // Waits for real progress, since Play() may return before the song runs. The long limit
        // allows for a slow machine.
        QTRY_VERIFY_WITH_TIMEOUT(movie->PlayProgress() > 0.0, 60000);
        RandomPlaying = randomPlaying;

        frmSetting* d = openDialog();
        QVERIFY(d);
        QSlider* slider = playSlider ? d->Slider2 : d->Slider1;
        slider->setSliderPosition(40);

        // The song must still be running after the move: a volume change may not stop or restart
        // it.
        QVERIFY(movie->PlayProgress() > 0.0);
        QCOMPARE(movie->Volume(), playerChanges ? -6000 : -1000);
        if (playSlider) {
            QCOMPARE(PlayVolume, -6000.0f);
            // The play volume has a second slider in the main window, which has to follow to 40.
            // The random volume has none there, so 90 stays in the other case.
            QCOMPARE(main->Slider1->Value(), 40);
        } else {
            QCOMPARE(RandomVolume, -6000);
            QCOMPARE(main->Slider1->Value(), 90);
        }
        // The main window's slider moved without its change event: nothing stored.
        QCOMPARE(ini("Play", "Volume"), QStringLiteral("90"));
        movie->Stop();
    }

    void browseForFolder_data() {
        QTest::addColumn<bool>("choose");
        QTest::newRow("folder chosen") << true;
        QTest::newRow("cancelled") << false;
    }

    void browseForFolder() {
        QFETCH(bool, choose);
        const QString chosen = env->root() + QStringLiteral("/picked");
        // The chooser accepts existing folders, so the one to pick has to be there first.
        QDir().mkpath(chosen);
        frmSetting* d = openDialog();
        QVERIFY(d);
        const QString before = d->txtLoc->text();
        QString title;
        // Starts with a mode the dialog should not use, so the comparison with Directory below
        // passes only if the callback really saw the chooser.
        QFileDialog::FileMode mode = QFileDialog::AnyFile;
        // Capturing the locals by reference works because click() returns only when the chooser
        // has been closed, while they still exist.
        AnswerNextModal([&](QWidget* modal) {
            auto* chooser = qobject_cast<QFileDialog*>(modal);
            if (!chooser) return;
            title = chooser->windowTitle();
            mode = chooser->fileMode();
            if (choose) {
                chooser->setDirectory(chosen);
                // accept() is protected in QFileDialog, so it is called by name as a slot. With
                // nothing selected the chooser gives the folder it is in, which was set just
                // before.
                QMetaObject::invokeMethod(chooser, "accept");
            } else {
                chooser->reject();
            }
        });
        d->Command1->click();
        QCOMPARE(title, QStringLiteral("フォルダを指定"));
        QCOMPARE(mode, QFileDialog::Directory);
        QCOMPARE(d->txtLoc->text(), choose ? chosen : before);
    }

    void staysClearOfMainWindow_data() {
        QTest::addColumn<QPoint>("dialogAt");
        QTest::addColumn<int>("top");
        // The main window is 932 wide and 296 high at (0, 0), so its middle is at x 466. A dialog
        // at x 10 is left of it and goes down to 296; one at x 500 stays.
        QTest::newRow("top inside, left of middle: drops below") << QPoint(10, 100) << 296;
        QTest::newRow("top at the bottom edge") << QPoint(10, 296) << 296;
        QTest::newRow("right of middle: stays") << QPoint(500, 100) << 100;
        QTest::newRow("below: stays") << QPoint(10, 350) << 350;
    }

    void staysClearOfMainWindow() {
        QFETCH(QPoint, dialogAt);
        QFETCH(int, top);
        main->show();
        QVERIFY(QTest::qWaitForWindowExposed(main.get()));
        // The expected positions in the rows are worked out from this rectangle, so it is checked
        // before the dialog is moved.
        QCOMPARE(main->frameGeometry(), QRect(0, 0, 932, 296));
        frmSetting* d = openDialog();
        QVERIFY(d);
        d->move(dialogAt);
        // The dialog is moved by its timer, not by the move itself. Waiting for two ticks gives it
        // time to act and shows that the new place is then kept.
        QSignalSpy ticks(d->Timer1, &QTimer::timeout);
        QTRY_VERIFY(ticks.count() >= 2);
        QCOMPARE(d->frameGeometry().topLeft(), QPoint(dialogAt.x(), top));
    }

    // The same rule as a plain function without windows, which allows checks to the pixel at the
    // borders: the top must lie below the main top and not below the bottom, and the left edge
    // must be left of the middle.
    void placementRule_data() {
        QTest::addColumn<QRect>("dialog");
        QTest::addColumn<int>("top");  // -1: stays
        const QRect main(100, 50, 800, 300);  // middle at x 500, bottom at 350
        QTest::newRow("top inside, left of middle") << QRect(120, 200, 815, 376) << 350;
        QTest::newRow("left of the main window") << QRect(0, 60, 815, 376) << 350;
        // A top level with the main window's top (50) does not count as inside, so the dialog
        // stays.
        QTest::newRow("top on the main top") << QRect(120, 50, 815, 376) << -1;
        // The bottom edge (350) does count, and moving to 350 changes nothing; one pixel further
        // down the rule no longer applies.
        QTest::newRow("top on the main bottom") << QRect(120, 350, 815, 376) << 350;
        QTest::newRow("top below") << QRect(120, 351, 815, 376) << -1;
        // Exactly on the middle (500) stays, one pixel to the left (499) moves.
        QTest::newRow("left on the middle") << QRect(500, 200, 815, 376) << -1;
        QTest::newRow("left just before the middle") << QRect(499, 200, 815, 376) << 350;
        QTest::newRow("above") << QRect(120, 0, 815, 376) << -1;
    }

    void placementRule() {
        QFETCH(QRect, dialog);
        QFETCH(int, top);
        // The result is empty if the dialog may stay, turned into -1 for the comparison. The
        // rectangle has to be the one the rows were worked out for.
        const auto result = settings::DialogTopBelowMainWindow(dialog, QRect(100, 50, 800, 300));
        QCOMPARE(result.value_or(-1), top);
    }

    // Pins which names survive being written to the settings file and read again; OK refuses the
    // others. A slash at the end survives, blanks or quotes around the name do not.
    void locationReadsBack_data() {
        QTest::addColumn<QString>("location");
        QTest::addColumn<bool>("readsBack");
        QTest::newRow("plain") << QStringLiteral("/home/user/songs") << true;
        QTest::newRow("trailing slash") << QStringLiteral("/home/user/songs/") << true;
        QTest::newRow("Japanese") << QStringLiteral("/home/user/カラオケ") << true;
        // What counts is whether the settings file's code page has the character, not whether it
        // is plain ASCII: the Japanese name above passes, the emoji and the umlaut do not.
        QTest::newRow("emoji") << QStringLiteral("/home/user/\U0001F3A4") << false;
        QTest::newRow("umlaut") << QStringLiteral("/home/user/Lieder/Müller") << false;
        QTest::newRow("leading blank") << QStringLiteral(" /songs") << false;
        QTest::newRow("in quotes") << QStringLiteral("\"/songs\"") << false;
        // The line break would end the value, and the rest would be read as the start of a section
        // named x.
        QTest::newRow("line break") << QStringLiteral("/songs\n[x]") << false;
        // The limit counts the slash: 1 + 1022 letters make 1023 bytes, which still fit, and one
        // letter more does not.
        QTest::newRow("1023 bytes") << QStringLiteral("/") + QString(1022, QLatin1Char('a')) << true;
        QTest::newRow("1024 bytes") << QStringLiteral("/") + QString(1023, QLatin1Char('a')) << false;
    }

    void locationReadsBack() {
        QFETCH(QString, location);
        QFETCH(bool, readsBack);
        QCOMPARE(settings::LocationReadsBack(location), readsBack);
    }
};

// Makes a QApplication, which the widgets need, and runs the private slots above. The class is
// declared in a source file, so its generated moc code has to be included after it.
QTEST_MAIN(TestSettingsDialog)
#include "tst_settingsdialog.moc"
