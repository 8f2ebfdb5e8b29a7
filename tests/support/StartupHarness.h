#pragma once
// Runs the real start-up of the main window under Xvfb with the side doors
// watched: shell "Open" requests, the program's end, and the modal dialogs
// (settings dialogs cancelled, message boxes confirmed) that it shows.
#include <QObject>
#include <QStringList>
#include <QUrl>
#include <functional>
#include <memory>

class Form1;
class QTimer;
class frmSetting;

class ShellRecorder : public QObject {
    Q_OBJECT
public:
    ShellRecorder();
    ~ShellRecorder() override;
    QStringList opened;

public slots:
    void open(const QUrl& url);
};

class ModalAnswerer : public QObject {
    Q_OBJECT
public:
    // Every settings dialog is cancelled with its キャンセル button (or given
    // to `answerSettings`), every message box confirmed, every other modal
    // widget (the login window) closed.
    using SettingsAnswer = std::function<void(frmSetting*)>;
    explicit ModalAnswerer(SettingsAnswer answerSettings = {});
    ~ModalAnswerer() override;
    int settingsDialogs = 0;
    QStringList messages;
    QList<int> icons;  // each message box's icon (QMessageBox::Icon), in order
    QStringList titles;

private:
    void poll();
    QTimer* m_timer;
    SettingsAnswer m_answerSettings;
};

// Writes a REGEDIT4 hive with the given "Version" keys under the .NET setup
// key and points the registry reader at it. An empty list gives a hive without them.
QString WriteHive(const QString& folder, const QStringList& versionKeys);
