// Start-up and shutdown of the program: the main window's load handler runs the
// whole start-up; closing either window ends the downloader and the program.
#include "core/Config.h"
#include "core/Folders.h"
#include "mainwindow/Form1.h"
#include "core/Shared.h"
#include "core/Volume.h"
#include "core/modAppDataPath.h"
#include "core/modDigDir.h"
#include "core/modIniEdit.h"
#include "core/modRegRW.h"
#include "core/modTeminateProcess.h"
#include "platform/MessageBox.h"
#include "platform/MoviePlayer.h"
#include "platform/ProgramEnd.h"
#include "platform/Shell.h"
#include "player/Form2.h"
#include "player/Slider.h"
#include "remote/modGetIP.h"
#include "settings/frmBrowser.h"
#include "settings/frmSetting.h"

#include <QCloseEvent>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

namespace {

// Every file directly in the folder whose name passes `test` is deleted;
// failures are skipped.
template <typename Test>
void DeleteFilesIn(const QString& folder, Test test) {
    const QDir dir(folder);
    const QStringList names = dir.entryList(QDir::Files | QDir::Hidden | QDir::System);
    for (const QString& name : names)
        if (test(name)) QFile::remove(dir.filePath(name));
}

}  // namespace

bool Form1::CheckNetFramework() {
    const char* const keys[] = {
        "SOFTWARE\\Microsoft\\NET Framework Setup\\NDP\\V4\\Client",
        "SOFTWARE\\Microsoft\\NET Framework Setup\\NDP\\V4\\Full",
        "SOFTWARE\\Microsoft\\NET Framework Setup\\NDP\\V4.0\\Client",
        "SOFTWARE\\Microsoft\\NET Framework Setup\\NDP\\V4.0\\Full",
    };
    bool present = false;
    for (const char* key : keys)
        if (!RegReadString(HKEY_LOCAL_MACHINE, QString::fromLatin1(key), QStringLiteral("Version")).isEmpty())
            present = true;
    if (present) return true;

    platform::MsgInformation(QStringLiteral("このソフトウエアの動作には マイクロソフト .NET Framework 4.0が必要です。\r\n"
                                            "インストーラを起動しますので指示に従いインストールを完了してください。\r\n"
                                            "その後、Windowsを再起動したら再度このソフトウエアを起動してください。"),
                             this);
    platform::ShellOpen(ProgramFolder() + QStringLiteral("/dotNetFx40_Full_setup.exe"));
    platform::EndProgramNow(0);
    return false;
}

void Form1::Form_Load() {
    // Prerequisite
    if (!CheckNetFramework()) return;
    KeyPreview = true;
    RemoteKanaMode = true;
    // The player window, shown first
    m_Form2 = std::make_unique<Form2>(this);
    m_Form2->Form_Load();
    m_Form2->show();
    // Topmost and translucent
    setWindowFlag(Qt::WindowStaysOnTopHint, true);
    ApplyOpacity(60);
    // Remote-control address
    lblIP->setText(QStringLiteral("http://") + modGetIP::GetIPAddress() + QStringLiteral(":88"));
    // First run: help page, then the settings dialog
    if (ReadIni(QStringLiteral("bitrate"), QStringLiteral("priority")).isEmpty()) {
        platform::ShellOpen(HelpPageUrl());
        NewSettingsDialog()->exec();
    }
    // No save folder stored yet
    if (ReadIni(QStringLiteral("Download"), QStringLiteral("Location")).isEmpty()) NewSettingsDialog()->exec();
    BufferMB = BufferFromSetting(ReadIni(QStringLiteral("Download"), QStringLiteral("Buffer")));
    // The remote control listens from here on
    InitWebServer();
    // The work folder is emptied and made
    const QString workFolder = AppDataFolder() + QStringLiteral("/video");
    DeleteFilesIn(workFolder, [](const QString&) { return true; });
    QDir().mkpath(workFolder);
    // A downloader left running by an earlier run
    TerminateProcessByTitle(DownloaderProcessTitle());
    // Login
    {
        frmBrowser login(this);
        login.exec();
    }
    // Idle prompt
    m_Form2->timMessage->start();
    // SaveFolder
    const QString location = ReadIni(QStringLiteral("Download"), QStringLiteral("Location"));
    SaveFolder = SaveFolderFromSetting(location);
    if (location.isEmpty()) DigDir(SaveFolder);
    // Our own leftovers go, the cache folder is made ready
    DeleteFilesIn(SaveFolder, IsOwnDownloadName);
    QDir().mkdir(CacheFolder());
    // Volume slider from the player
    Slider1->setValue(volume::FromPlayer(m_Form2->MoviePlayer1->Volume()));
    show();
    // The window takes the focus itself: the focus timer's start-up tick may
    // have come while it was still hidden (a login longer than its second).
    activateWindow();
    txtDummy->setFocus(Qt::OtherFocusReason);
}

void Form1::Form_QueryUnload() {
    // Every close reason comes here (close box, signal, log-out). Before the
    // player window exists there is nothing of ours to end but the program.
    if (m_Form2)
        m_Form2->Form_Unload();
    else
        platform::EndProgramNow(0);
}

void Form1::closeEvent(QCloseEvent* event) {
    Form_QueryUnload();
    event->accept();
}

void Form1::Form_Resize() {
    if (isMinimized() && m_Form2) m_Form2->Command2->show();
}

void Form1::changeEvent(QEvent* event) {
    if (event->type() == QEvent::WindowStateChange) Form_Resize();
    if (event->type() == QEvent::ActivationChange && !isActiveWindow()) Form_LostFocus();
    QWidget::changeEvent(event);
}
