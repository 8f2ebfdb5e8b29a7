#pragma once
// The program's own slider control (the main window's volume slider).
#include <QWidget>

class Slider : public QWidget {
    Q_OBJECT
public:
    explicit Slider(QWidget* parent = nullptr);

    int Max() const { return m_Max; }
    void setMax(int max);
    // Setting the value from code raises no Change; the next redraw clamps it to 0..Max.
    int Value() const { return m_Value; }
    void setValue(int value);

signals:
    void Change();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;

private:
    void TakeValueFromMouse(QMouseEvent* event);
    int m_Max = 100;
    int m_Value = 0;
};
