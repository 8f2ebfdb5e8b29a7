#include "player/Slider.h"

#include <QMouseEvent>
#include <QPainter>
#include <algorithm>
#include <cmath>

Slider::Slider(QWidget* parent) : QWidget(parent) {}

void Slider::setMax(int max) {
    m_Max = max;
}

void Slider::setValue(int value) {
    m_Value = value;
    update();
}

void Slider::paintEvent(QPaintEvent*) {
    m_Value = std::clamp(m_Value, 0, std::max(m_Max, 0));
    QPainter painter(this);
    painter.fillRect(rect(), Qt::black);
    const int track = height() / 2;
    painter.setPen(QColor(0x40, 0x40, 0x40));
    painter.drawLine(3, track, width() - 4, track);
    const int span = std::max(width() - 32, 1);
    const int x = m_Max > 0 ? static_cast<int>(std::nearbyint(m_Value * double(span) / m_Max)) : 0;
    painter.fillRect(QRect(x, 1, 30, height() - 2), QColor(0xC0, 0xC0, 0xC0));
}

void Slider::TakeValueFromMouse(QMouseEvent* event) {
    if (event->buttons() != Qt::LeftButton || m_Max <= 0) return;
    const double increment = std::max(width() - 32, 1) / double(m_Max);
    m_Value = static_cast<int>(std::nearbyint(float((event->position().x() - 15) / increment)));
    update();
    emit Change();
}

void Slider::mousePressEvent(QMouseEvent* event) {
    TakeValueFromMouse(event);
}

void Slider::mouseMoveEvent(QMouseEvent* event) {
    TakeValueFromMouse(event);
}
