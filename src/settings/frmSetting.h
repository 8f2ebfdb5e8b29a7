#pragma once
// The settings dialog "設定変更".
#include <QDialog>

class frmSetting : public QDialog {
    Q_OBJECT
public:
    explicit frmSetting(QWidget* parent = nullptr);
};
