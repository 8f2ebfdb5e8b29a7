#include "settings/frmBrowser.h"

#include <QTimer>

frmBrowser::frmBrowser(QWidget* parent) : QDialog(parent) {
    setWindowTitle(QStringLiteral("ヴェルモラにログインしてください　（ログイン完了後、この画面をとじるとプレーヤーが起動します）"));
    setModal(true);
}

// Until the embedded browser arrives the window closes as soon as it is shown.
void frmBrowser::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    QTimer::singleShot(0, this, &QDialog::accept);
}
