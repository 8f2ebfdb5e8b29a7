#include "mainwindow/ClickLabel.h"

#include "platform/DoEvents.h"

#include <QMouseEvent>

ClickLabel::ClickLabel(const QString& text, QWidget* parent) : QLabel(text, parent) {
    setTextColor(QColor(255, 255, 0));
    setCursor(Qt::PointingHandCursor);
}

void ClickLabel::setTextColor(const QColor& colour) {
    QPalette p = palette();
    p.setColor(QPalette::WindowText, colour);
    setPalette(p);
}

void ClickLabel::Flash(int ms) {
    setTextColor(QColor(255, 0, 0));
    repaint();
    SleepMs(ms);
    setTextColor(QColor(255, 255, 0));
    repaint();
}

void ClickLabel::mouseReleaseEvent(QMouseEvent* event) {
    QLabel::mouseReleaseEvent(event);
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) emit clicked();
}
