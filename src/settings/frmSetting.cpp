#include "settings/frmSetting.h"

#include <QDialogButtonBox>
#include <QPushButton>
#include <QVBoxLayout>

// For now only OK and Cancel; neither writes anything.
frmSetting::frmSetting(QWidget* parent) : QDialog(parent) {
    setWindowTitle(QStringLiteral("設定変更"));
    setModal(true);
    auto* buttons = new QDialogButtonBox(this);
    auto* ok = buttons->addButton(QStringLiteral("OK"), QDialogButtonBox::AcceptRole);
    auto* cancel = buttons->addButton(QStringLiteral("キャンセル"), QDialogButtonBox::RejectRole);
    ok->setObjectName(QStringLiteral("Command2"));
    cancel->setObjectName(QStringLiteral("Command3"));
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(buttons);
    move(0, 350);
    resize(815, 376);
}
