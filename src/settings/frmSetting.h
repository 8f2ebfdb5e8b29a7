#pragma once
// The settings dialog "設定変更": save folder and offline replay, bitrate
// preference, buffer size, play volume, random play and its volume. The three
// sliders act at once; the rest is stored by OK, which also checks that the
// save folder can be written.
#include "settings/SettingRules.h"

#include <QDialog>
#include <array>

class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QSlider;
class QTimer;

class frmSetting : public QDialog {
    Q_OBJECT
public:
    // `mainWindow`: the main window (owner; the dialog stays clear of it), or
    // null. The volume sliders' effects outside the dialog are its signals.
    explicit frmSetting(QWidget* mainWindow = nullptr);

    void Form_Load();
    void Option2_Click(int Index);
    void Slider1_Change();
    void Slider2_Change();
    void Slider3_Change();
    void Command1_Click();
    void Command2_Click();
    void Command3_Click();
    void Command4_Click();
    void Timer1_Timer();

    QGroupBox* Frame1 = nullptr;       // "演奏した楽曲ファイルの保存"
    QLabel* Label2 = nullptr;          // "保存場所"
    QLineEdit* txtLoc = nullptr;       // save folder
    QPushButton* Command1 = nullptr;   // "参照"
    QCheckBox* Check1 = nullptr;       // offline replay of kept songs
    QPushButton* Command4 = nullptr;   // "全ファイルを削除"
    QGroupBox* Frame3 = nullptr;       // "再生ファイルのビットレート"
    std::array<QRadioButton*, 3> Option2{};  // "300k 優先", "600k 優先", "1M   優先"
    QLabel* Label5 = nullptr;
    QGroupBox* Frame4 = nullptr;       // "起動中の動作"
    QCheckBox* Check2 = nullptr;       // random play when idle
    QLabel* Label9 = nullptr;
    QSlider* Slider1 = nullptr;        // random-play volume 0..100
    QGroupBox* Frame5 = nullptr;       // "音量"
    QSlider* Slider2 = nullptr;        // play volume 0..100
    QLabel* Label7 = nullptr;
    QGroupBox* Frame6 = nullptr;       // "再生開始までのバッファ量"
    QSlider* Slider3 = nullptr;        // buffer in MB
    std::array<QLabel*, 2> Label8{};   // lower and upper bound, "1MB" / "20MB"
    QLabel* Label6 = nullptr;
    QPushButton* Command2 = nullptr;   // "OK"
    QPushButton* Command3 = nullptr;   // "キャンセル"
    QTimer* Timer1 = nullptr;          // keeps the dialog clear of the main window, 50 ms

    bool m_Loading = false;            // the stored option is being selected

    // The folder chooser; the chosen folder, or empty when cancelled.
    QString BrowseForFolder();

    // A stored [Download] Location taken by OK's rules, for a start that finds
    // one stored: "~" as the home folder, a name OK refuses, and a folder that
    // cannot be made or written to, are refused with OK's own message. A
    // usable folder is made with its cache folder ("complete").
    struct SaveFolderCheck {
        QString saveFolder;  // the SaveFolder it gives (no trailing "/")
        QString refusal;     // the message OK shows for it; empty when usable
    };
    static SaveFolderCheck CheckStoredSaveFolder(const QString& location);

signals:
    // The player's volume is to be this now (hundredths of a decibel).
    void PlayerVolumeChanged(int hundredthsDb);
    // The main window's volume slider is to show this play volume (0..100),
    // without its change event.
    void MainVolumeSliderChanged(int value);

private:
    void BuildControls();
    int SelectedOption() const;
    void SetBufferRange(settings::BufferRange range);

    QWidget* m_MainWindow;
};
