#pragma once
// The search box: a line edit that reports its own focus changes, so the main
// window's focus handlers run once for each change, from this one path.
#include <QLineEdit>

class SearchBox : public QLineEdit {
    Q_OBJECT
public:
    explicit SearchBox(QWidget* parent = nullptr);

signals:
    void GotFocus();
    void LostFocus();

protected:
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
};
