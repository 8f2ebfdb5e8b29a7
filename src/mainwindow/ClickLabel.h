#pragma once
// A label used as a button: yellow text on black that reports clicks, and that
// can flash red for a moment when pressed.
#include <QLabel>

class ClickLabel : public QLabel {
    Q_OBJECT
public:
    explicit ClickLabel(const QString& text, QWidget* parent = nullptr);
    // Text colour red, repainted at once; `ms` without processing events; yellow again.
    void Flash(int ms);
    void setTextColor(const QColor& colour);

signals:
    void clicked();

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;
};
