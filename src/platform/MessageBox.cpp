#include "platform/MessageBox.h"

#include <QApplication>
#include <QMessageBox>

namespace platform {
namespace {

// The texts join their lines with CR LF (or CR alone), as the message
// function of Windows takes them.
QString lines(const QString& text) {
    QString result = text;
    result.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    result.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return result;
}

QMessageBox::StandardButton show(QMessageBox::Icon icon, const QString& text, QMessageBox::StandardButtons buttons,
                                 QWidget* owner) {
    // Without an owner the active window owns the box, so it is not hidden
    // behind the main window, which stays on top.
    if (!owner) owner = QApplication::activeWindow();
    QMessageBox box(icon, QStringLiteral("Velmora_player"), lines(text), buttons, owner);
    if (buttons.testFlag(QMessageBox::Yes)) box.setDefaultButton(QMessageBox::Yes);
    return static_cast<QMessageBox::StandardButton>(box.exec());
}

}  // namespace

void MsgInformation(const QString& text, QWidget* owner) {
    show(QMessageBox::Information, text, QMessageBox::Ok, owner);
}

void MsgExclamation(const QString& text, QWidget* owner) {
    show(QMessageBox::Warning, text, QMessageBox::Ok, owner);
}

bool MsgYesNo(const QString& text, QWidget* owner) {
    return show(QMessageBox::Warning, text, QMessageBox::Yes | QMessageBox::No, owner) == QMessageBox::Yes;
}

}  // namespace platform
