#pragma once
// The service login window.
#include <QDialog>

class frmBrowser : public QDialog {
    Q_OBJECT
public:
    explicit frmBrowser(QWidget* parent = nullptr);

protected:
    void showEvent(QShowEvent* event) override;
};
