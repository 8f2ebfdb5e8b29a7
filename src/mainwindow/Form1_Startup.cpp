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
#include "platform/RunningCopy.h"
#include "platform/Shell.h"
#include "player/Form2.h"
#include "player/Slider.h"
#include "remote/modGetIP.h"
#include "settings/frmBrowser.h"
#include "settings/frmSetting.h"

#include <QApplication>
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
    // One copy at a time: a second one would end the first one's downloader
    // and delete the file it plays. It touches nothing, says so, brings the
    // running copy to the front and ends.
    m_RunningCopy = new platform::RunningCopy(AppDataFolder(), this);
    if (m_RunningCopy->AnotherCopyRuns()) {
        platform::MsgInformation(QStringLiteral("Velmora_player はすでに起動しています。"));
        m_RunningCopy->AskToComeToFront();
        platform::EndProgramNow(0);
        return;
    }
    connect(m_RunningCopy, &platform::RunningCopy::ComeToFrontAsked, this, &Form1::ComeToFront);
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
    // The save folder, before anything can be cleaned, downloaded or listened for
    SettleSaveFolder();
    // Our own leftovers go and the cache folder is made ready, before a phone
    // can start a song (during the login) whose download must stay.
    DeleteFilesIn(SaveFolder, IsOwnDownloadName);
    QDir().mkdir(CacheFolder());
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
    // Volume slider from the player
    Slider1->setValue(volume::FromPlayer(m_Form2->MoviePlayer1->Volume()));
    show();
    // The window takes the focus itself: the focus timer's start-up tick may
    // have come while it was still hidden (a login longer than its second).
    activateWindow();
    txtDummy->setFocus(Qt::OtherFocusReason);
}

// SaveFolder from the stored [Download] Location, settled where the settings
// dialog shows up for a missing one: before the remote control listens (a
// phone could start a song during the login) and before anything is cleaned.
// A stored folder is taken by the dialog's own rules: a missing one is made; one
// the dialog would refuse is refused with its message and the dialog opens to
// choose another. Cancelled, the run uses the default folder and the stored
// value stays, so the next start asks again.
void Form1::SettleSaveFolder() {
    if (const QString location = ReadIni(QStringLiteral("Download"), QStringLiteral("Location"));
        !location.isEmpty()) {
        const frmSetting::SaveFolderCheck check = frmSetting::CheckStoredSaveFolder(location);
        if (check.refusal.isEmpty()) {
            SaveFolder = check.saveFolder;
            return;
        }
        platform::MsgInformation(check.refusal, this);
    }
    // OK closes only on a folder it stored, made and wrote to, and sets SaveFolder to it.
    if (NewSettingsDialog()->exec() == QDialog::Accepted) return;
    SaveFolder = DefaultSaveFolder();
    DigDir(SaveFolder);
}

// A later copy's call: the main window comes to the front, or the dialog that
// waits for an answer in front of it (the login during the start-up).
void Form1::ComeToFront() {
    if (isMinimized() && m_Form2) m_Form2->Command2_Click();
    QWidget* front = QApplication::activeModalWidget();
    if (!front && isVisible()) front = this;
    if (!front) return;
    front->raise();
    front->activateWindow();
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
