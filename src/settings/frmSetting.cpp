#include "settings/frmSetting.h"

#include "core/Folders.h"
#include "core/Shared.h"
#include "core/Volume.h"
#include "core/modAppDataPath.h"
#include "core/modDigDir.h"
#include "core/modIniEdit.h"
#include "platform/MessageBox.h"
#include "settings/SettingRules.h"

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QSlider>
#include <QTemporaryFile>
#include <QTimer>

namespace {

const QString kRootMessage = QStringLiteral(
    "ドライブのルートは指定できません。C:\\video など、フォルダ名を追加してください。\r\n"
    "フォルダは自動的に作成されます。");
const QString kNoAccessMessage = QStringLiteral(
    "指定したファイル保存場所にはアクセスできないか書き込みが禁止されています。\r\n"
    "場所を選択しなおしてください。");

QLabel* MakeLabel(const QString& text, QWidget* parent, int x, int y, int w, int h) {
    auto* label = new QLabel(text, parent);
    label->setGeometry(x, y, w, h);
    return label;
}

QSlider* MakeSlider(QWidget* parent, int max, int value, int tickInterval) {
    auto* slider = new QSlider(Qt::Horizontal, parent);
    slider->setRange(0, max);
    slider->setValue(value);
    slider->setTickPosition(QSlider::TicksBelow);
    slider->setTickInterval(tickInterval);
    slider->setPageStep(tickInterval);
    return slider;
}

// Writes a one-line file into `folder` and deletes it again. A file of the
// user's that happens to be called test.dat is never overwritten: the test
// then uses a name of its own.
bool WriteTestFile(const QString& folder) {
    const auto writeAndRemove = [](QFile& file) {
        const bool written = file.write("test\r\n") == 6 && file.flush();
        file.close();
        const bool removed = file.remove();
        return written && removed;
    };
    const QString path = folder + QStringLiteral("/test.dat");
    if (!QFileInfo::exists(path) && !QFileInfo(path).isSymLink()) {
        QFile file(path);
        return file.open(QIODevice::WriteOnly | QIODevice::NewOnly) && writeAndRemove(file);
    }
    QTemporaryFile file(folder + QStringLiteral("/test.XXXXXX.dat"));
    return file.open() && writeAndRemove(file);
}

// Makes the folder with every missing parent; true when it is a folder now.
bool MadeFolder(const QString& folder) {
    DigDir(folder);
    return QFileInfo(folder).isDir();
}

// Makes the save folder and its cache folder and writes into both: true when
// songs can be kept there.
bool SaveFolderTakesFiles(const QString& saveFolder) {
    const QString cache = saveFolder + QStringLiteral("/complete");
    DigDir(saveFolder);
    QDir().mkdir(cache);
    return WriteTestFile(saveFolder) && WriteTestFile(cache);
}

}  // namespace

frmSetting::frmSetting(QWidget* mainWindow) : QDialog(mainWindow), m_MainWindow(mainWindow) {
    BuildControls();
    Form_Load();
}

void frmSetting::BuildControls() {
    setWindowTitle(QStringLiteral("設定変更"));
    setModal(true);
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint |
                   Qt::WindowStaysOnTopHint);
    // The main window's yellow-on-black style would reach its dialogs: this one
    // keeps the system's colours.
    setStyleSheet(QStringLiteral(".QLabel, QGroupBox, QRadioButton { color: palette(window-text); }"
                                 "QLineEdit { color: palette(text); background: palette(base); }"));

    Frame1 = new QGroupBox(QStringLiteral("演奏した楽曲ファイルの保存"), this);
    Frame1->setGeometry(8, 4, 799, 114);
    Label2 = MakeLabel(QStringLiteral("保存場所"), Frame1, 12, 26, 60, 20);
    txtLoc = new QLineEdit(Frame1);
    txtLoc->setObjectName(QStringLiteral("txtLoc"));
    txtLoc->setGeometry(76, 24, 600, 24);
    Command1 = new QPushButton(QStringLiteral("参照"), Frame1);
    Command1->setGeometry(684, 22, 100, 28);
    Check1 = new QCheckBox(
        QStringLiteral("ファイルに保存されている楽曲はオフラインで再生する　（一度演奏した楽曲はログインしていない状態で再生可能）"),
        Frame1);
    Check1->setGeometry(12, 54, 775, 22);
    Command4 = new QPushButton(QStringLiteral("全ファイルを削除"), Frame1);
    Command4->setGeometry(644, 80, 140, 28);

    Frame3 = new QGroupBox(QStringLiteral("再生ファイルのビットレート"), this);
    Frame3->setGeometry(8, 122, 392, 82);
    const QString optionCaptions[] = {QStringLiteral("300k 優先"), QStringLiteral("600k 優先"),
                                      QStringLiteral("1M   優先")};
    for (int i = 0; i < 3; ++i) {
        Option2[i] = new QRadioButton(optionCaptions[i], Frame3);
        Option2[i]->setGeometry(12 + 124 * i, 24, 118, 22);
        connect(Option2[i], &QRadioButton::toggled, this, [this, i](bool on) {
            if (on) Option2_Click(i);
        });
    }
    Label5 = MakeLabel(QStringLiteral("優先するビットレートが存在しない場合は600kを表示します。"), Frame3, 12, 52, 372, 20);

    Frame4 = new QGroupBox(QStringLiteral("起動中の動作"), this);
    Frame4->setGeometry(8, 208, 392, 124);
    Check2 = new QCheckBox(QStringLiteral("楽曲がかかっていないときは以下の音量でランダム再生する"), Frame4);
    Check2->setGeometry(12, 22, 372, 22);
    Label9 = MakeLabel(QStringLiteral("曲を入れていないときにBGMとしてランダム再生します"), Frame4, 12, 46, 372, 20);
    Slider1 = MakeSlider(Frame4, 100, volume::kDefaultRandom, 10);
    Slider1->setGeometry(12, 74, 368, 36);

    Frame6 = new QGroupBox(QStringLiteral("再生開始までのバッファ量"), this);
    Frame6->setGeometry(408, 122, 399, 114);
    Slider3 = MakeSlider(Frame6, 20, 1, 1);
    Slider3->setMinimum(1);
    Slider3->setGeometry(12, 20, 375, 36);
    Label8[0] = MakeLabel(QStringLiteral("1MB"), Frame6, 12, 56, 60, 18);
    Label8[1] = MakeLabel(QStringLiteral("20MB"), Frame6, 327, 56, 60, 18);
    Label8[1]->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    Label6 = MakeLabel(QStringLiteral("回線速度が不安定で、再生が途中で止まってしまう場合はバッファ量を大きくしてください"),
                       Frame6, 12, 74, 375, 36);
    Label6->setWordWrap(true);

    Frame5 = new QGroupBox(QStringLiteral("音量"), this);
    Frame5->setGeometry(408, 240, 399, 92);
    Slider2 = MakeSlider(Frame5, 100, volume::kDefaultPlay, 10);
    Slider2->setGeometry(12, 20, 375, 36);
    Label7 = MakeLabel(QStringLiteral("再生時の音量を設定します"), Frame5, 12, 62, 375, 20);

    Command2 = new QPushButton(QStringLiteral("OK"), this);
    Command2->setObjectName(QStringLiteral("Command2"));
    Command2->setGeometry(599, 340, 100, 30);
    Command3 = new QPushButton(QStringLiteral("キャンセル"), this);
    Command3->setObjectName(QStringLiteral("Command3"));
    Command3->setGeometry(707, 340, 100, 30);
    Command2->setAutoDefault(false);
    Command3->setAutoDefault(false);
    Command1->setAutoDefault(false);
    Command4->setAutoDefault(false);

    Timer1 = new QTimer(this);
    Timer1->setInterval(50);

    connect(Slider1, &QSlider::valueChanged, this, &frmSetting::Slider1_Change);
    connect(Slider2, &QSlider::valueChanged, this, &frmSetting::Slider2_Change);
    connect(Slider3, &QSlider::valueChanged, this, &frmSetting::Slider3_Change);
    connect(Command1, &QPushButton::clicked, this, &frmSetting::Command1_Click);
    connect(Command2, &QPushButton::clicked, this, &frmSetting::Command2_Click);
    connect(Command3, &QPushButton::clicked, this, &frmSetting::Command3_Click);
    connect(Command4, &QPushButton::clicked, this, &frmSetting::Command4_Click);
    connect(Timer1, &QTimer::timeout, this, &frmSetting::Timer1_Timer);
}

// Values the dialog sets itself (the stored ones, a buffer brought into a new
// range) do not run the slider handlers: only the user's moves act at once,
// and everything else waits for OK. A stored volume that is not a whole number
// 0..100 shows the value the player uses for it (65, 90).
void frmSetting::Form_Load() {
    move(0, 350);
    resize(815, 376);
    raise();
    const int option = settings::OptionFromPriority(ReadIni(QStringLiteral("bitrate"), QStringLiteral("priority")));
    if (option != settings::kNoOption) {
        m_Loading = true;
        Option2[option]->setChecked(true);
        m_Loading = false;
    }
    const settings::BufferRange range = settings::BufferRangeFor(option);
    SetBufferRange(range);
    if (ReadIni(QStringLiteral("Randomplay"), QStringLiteral("Active")) == QLatin1String("1")) Check2->setChecked(true);
    {
        const QSignalBlocker b1(Slider1), b2(Slider2), b3(Slider3);
        Slider1->setValue(volume::FromSetting(ReadIni(QStringLiteral("Randomplay"), QStringLiteral("Volume")),
                                                      Slider1->value()));
        Slider2->setValue(
            volume::FromSetting(ReadIni(QStringLiteral("Play"), QStringLiteral("Volume")), Slider2->value()));
        Slider3->setValue(settings::BufferSliderValue(ReadIni(QStringLiteral("Download"), QStringLiteral("Buffer")),
                                                      Slider3->value(), range));
    }
    const QString location = ReadIni(QStringLiteral("Download"), QStringLiteral("Location"));
    txtLoc->setText(location.isEmpty() ? DefaultSaveFolder() : location);
    Check1->setChecked(ReadIni(QStringLiteral("Download"), QStringLiteral("UseCache")) != QLatin1String("0"));

    Timer1->start();
}

int frmSetting::SelectedOption() const {
    for (int i = 0; i < 3; ++i)
        if (Option2[i]->isChecked()) return i;
    return settings::kNoOption;
}

// The buffer slider's bounds and their captions; a value brought into the new
// range is not the user's move and runs no handler.
void frmSetting::SetBufferRange(settings::BufferRange range) {
    {
        const QSignalBlocker blocker(Slider3);
        Slider3->setRange(range.lower, range.upper);
    }
    Label8[0]->setText(QString::number(range.lower) + QStringLiteral("MB"));
    Label8[1]->setText(QString::number(range.upper) + QStringLiteral("MB"));
}

void frmSetting::Option2_Click(int Index) {
    if (m_Loading) return;
    SetBufferRange(settings::BufferRangeFor(Index));
}

void frmSetting::Slider1_Change() {
    RandomVolume = volume::Scaled(Slider1->value());
    if (RandomPlaying) emit PlayerVolumeChanged(RandomVolume);
}

void frmSetting::Slider2_Change() {
    PlayVolume = static_cast<float>(volume::Scaled(Slider2->value()));
    if (!RandomPlaying) emit PlayerVolumeChanged(static_cast<int>(PlayVolume));
    emit MainVolumeSliderChanged(Slider2->value());
}

void frmSetting::Slider3_Change() {
    BufferMB = Slider3->value();
    WriteIni(QStringLiteral("Download"), QStringLiteral("Buffer"), QString::number(BufferMB));
}

QString frmSetting::BrowseForFolder() {
    return QFileDialog::getExistingDirectory(this, QStringLiteral("フォルダを指定"), QDir::homePath(),
                                             QFileDialog::ShowDirsOnly);
}

void frmSetting::Command1_Click() {
    const QString folder = BrowseForFolder();
    if (!folder.isEmpty()) txtLoc->setText(folder);
}

void frmSetting::Command2_Click() {
    const int option = SelectedOption();
    if (option != settings::kNoOption)
        WriteIni(QStringLiteral("bitrate"), QStringLiteral("priority"), QString::number(option));
    WriteIni(QStringLiteral("Randomplay"), QStringLiteral("Active"),
             Check2->isChecked() ? QStringLiteral("1") : QStringLiteral("0"));
    // A new bitrate option may have brought the buffer into its range: the
    // run uses what is stored.
    BufferMB = Slider3->value();
    WriteIni(QStringLiteral("Download"), QStringLiteral("Buffer"), QString::number(BufferMB));
    WriteIni(QStringLiteral("Play"), QStringLiteral("Volume"), QString::number(Slider2->value()));
    WriteIni(QStringLiteral("Randomplay"), QStringLiteral("Volume"), QString::number(Slider1->value()));
    // "~" is the home folder, as in a shell; the box shows what is stored.
    const QString typed = settings::WithHomeExpanded(txtLoc->text(), QDir::homePath());
    if (typed != txtLoc->text()) txtLoc->setText(typed);
    if (settings::IsDriveRoot(typed)) {
        platform::MsgInformation(kRootMessage, this);
        return;
    }
    // A folder whose name is refused is neither made nor stored; one whose
    // write to the settings file fails is not in use either.
    const bool folderStored = settings::IsStorableSaveFolder(typed) && MadeFolder(typed) &&
                              WriteIni(QStringLiteral("Download"), QStringLiteral("Location"), typed);
    WriteIni(QStringLiteral("Download"), QStringLiteral("UseCache"),
             Check1->isChecked() ? QStringLiteral("1") : QStringLiteral("0"));
    const QString stored = ReadIni(QStringLiteral("Download"), QStringLiteral("Location"));
    SaveFolder = stored.isEmpty() ? modAppDataPath::GetLocalAppDataPath() : SaveFolderFromSetting(stored);
    // The typed folder that could not be made or stored is reported
    // like one that cannot be written: the user chooses again.
    if (!SaveFolderTakesFiles(SaveFolder) || !folderStored) {
        platform::MsgInformation(kNoAccessMessage, this);
        return;
    }
    accept();
}

frmSetting::SaveFolderCheck frmSetting::CheckStoredSaveFolder(const QString& location) {
    const QString folder = settings::WithHomeExpanded(location, QDir::homePath());
    if (settings::IsDriveRoot(folder)) return {{}, kRootMessage};
    const QString saveFolder = SaveFolderFromSetting(folder);
    if (!settings::IsStorableSaveFolder(folder) || !MadeFolder(folder) || !SaveFolderTakesFiles(saveFolder))
        return {{}, kNoAccessMessage};
    return {saveFolder, {}};
}

void frmSetting::Command3_Click() {
    reject();
}

void frmSetting::Command4_Click() {
    if (!platform::MsgYesNo(QStringLiteral("これまでダウンロードした全ファイルを削除します。　よろしいですか？"), this))
        return;
    // The stored folder as OK would take it: one whose name OK refuses (a
    // relative one would be looked for wherever the program was started) has
    // no songs of ours.
    QString location =
        settings::WithHomeExpanded(ReadIni(QStringLiteral("Download"), QStringLiteral("Location")), QDir::homePath());
    if (settings::IsDriveRoot(location) || !settings::IsStorableSaveFolder(location)) return;
    if (!location.endsWith(QLatin1Char('/'))) location += QLatin1Char('/');
    // Only the songs the program kept: a "complete" folder of another
    // program's (a save folder such as ~/Downloads) keeps its files.
    const QDir cache(location + QStringLiteral("complete"));
    const QStringList names = cache.entryList(QDir::Files | QDir::Hidden | QDir::System);
    for (const QString& name : names)
        if (IsOwnCachedSongName(name)) QFile::remove(cache.filePath(name));
}

void frmSetting::Timer1_Timer() {
    if (!m_MainWindow) return;
    const QRect dialog = frameGeometry();
    if (const auto top = settings::DialogTopBelowMainWindow(dialog, m_MainWindow->frameGeometry());
        top && *top != dialog.y())
        move(dialog.x(), *top);
}
