#include "support/StartupHarness.h"

#include "settings/frmSetting.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDesktopServices>
#include <QDialog>
#include <QFile>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

ShellRecorder::ShellRecorder() {
    for (const char* scheme : {"http", "https", "file"})
        QDesktopServices::setUrlHandler(QString::fromLatin1(scheme), this, "open");
}

ShellRecorder::~ShellRecorder() {
    for (const char* scheme : {"http", "https", "file"}) QDesktopServices::unsetUrlHandler(QString::fromLatin1(scheme));
}

void ShellRecorder::open(const QUrl& url) {
    opened << url.toString();
}

ModalAnswerer::ModalAnswerer(SettingsAnswer answerSettings)
    : m_timer(new QTimer(this)), m_answerSettings(std::move(answerSettings)) {
    connect(m_timer, &QTimer::timeout, this, &ModalAnswerer::poll);
    m_timer->start(20);
}

ModalAnswerer::~ModalAnswerer() = default;

void ModalAnswerer::poll() {
    QWidget* modal = QApplication::activeModalWidget();
    if (!modal || !modal->isVisible()) return;
    if (auto* box = qobject_cast<QMessageBox*>(modal)) {
        messages << box->text();
        icons << box->icon();
        titles << box->windowTitle();
        box->button(QMessageBox::Ok) ? box->button(QMessageBox::Ok)->click() : box->reject();
    } else if (auto* settings = qobject_cast<frmSetting*>(modal)) {
        ++settingsDialogs;
        m_answerSettings ? m_answerSettings(settings) : settings->Command3->click();
    } else if (auto* dialog = qobject_cast<QDialog*>(modal)) {
        dialog->reject();
    }
}

QString WriteHive(const QString& folder, const QStringList& versionKeys) {
    const QString path = folder + QStringLiteral("/registry.reg");
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) return {};
    QByteArray text = "REGEDIT4\r\n\r\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows]\r\n\"Other\"=\"1\"\r\n";
    for (const QString& key : versionKeys)
        text += "\r\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\NET Framework Setup\\NDP\\" + key.toLatin1() +
                "]\r\n\"Version\"=\"4.0.30319\"\r\n";
    file.write(text);
    file.close();
    qputenv("VELMORA_REGISTRY_FILE", path.toLocal8Bit());
    return path;
}
