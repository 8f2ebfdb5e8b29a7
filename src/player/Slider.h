#pragma once
// The program's own owner-drawn slider control (the main window's volume
// slider). Every change is drawn at once into a persistent image (DrawSlider);
// painting only copies that image. Colours are written with red in the low
// byte (0x0000FF is red), as the window designer stores them.
//
// Setting a property from code never raises Change; only a left-button press
// or move on the control does, even when the value stays the same.
#include <QImage>
#include <QPixmap>
#include <QVariantMap>
#include <QWidget>

class Slider : public QWidget {
    Q_OBJECT
public:
    explicit Slider(QWidget* parent = nullptr);

    // Pixels per value step (0 when Max <= 0).
    double OneIncrement() const;
    // Clamps `value` to 0..Max (written back) and copies the thumb picture to
    // its place on the image.
    void DrawPicAtValue(qint16& value);
    // The full redraw: background, border, ticks, half-way mark, groove, thumb
    // (clamping the value), transparency.
    void DrawSlider();

    int BackColor() const { return m_BackColor; }
    void setBackColor(int colour);
    int ButSz() const { return m_ButSz; }
    void setButSz(int size);
    bool HalfMark() const { return m_HalfMark; }
    void setHalfMark(bool on);
    bool Border() const { return m_Border; }
    void setBorder(bool on);
    bool CenterLine() const { return m_CenterLine; }
    void setCenterLine(bool on);
    int HalfMarkColor() const { return m_HalfMarkColor; }
    void setHalfMarkColor(int colour);
    // Stored only: the thumb moves at the next redraw.
    int Max() const { return m_Max; }
    void setMax(int max);
    bool TickMarks() const { return m_TickMarks; }
    void setTickMarks(bool on);
    // 0 vertical, anything else horizontal. Chooses the small thumb picture by
    // the thumb size stored at this moment, then lays the control out again.
    int Style() const { return m_Style; }
    void setStyle(int style);
    using QWidget::setStyle;
    int TickMarkCnt() const { return m_TickMarkCnt; }
    void setTickMarkCnt(int spacing);
    // The stored 16-bit value; setting it redraws (clamping it to 0..Max) and
    // raises no Change.
    int Value() const { return m_Value; }
    void setValue(int value);
    bool Transparent() const { return m_Transparent; }
    void setTransparent(bool on);

    // The design values the containing window keeps, by name ("Max", "Value",
    // "Style", "HalfMark", "HalfMarkColor", "BackColor", "TickMarks",
    // "TickMarkCnt", "ButSz", "Border", "CenterLine", "Transparent"); a missing
    // one reads as its default, and a value equal to its default is not written.
    void ReadProperties(const QVariantMap& stored);
    QVariantMap WriteProperties() const;

    // What the control shows, as last drawn.
    const QImage& Image() const { return m_Image; }
    // The picture the small thumb is drawn from.
    const QPixmap& DraggerSource() const { return m_DraggerSource; }

signals:
    void Change();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;

private:
    void LayOut();
    void TakeValueFromMouse(const QMouseEvent* event);

    qint16 m_Value = 0;
    int m_Max = 0;
    int m_Style = 0;
    bool m_HalfMark = false;
    int m_HalfMarkColor = 0;
    int m_BackColor = 0;
    bool m_TickMarks = false;
    qint16 m_TickMarkCnt = 0;
    int m_ButSz = 0;
    bool m_Border = false;
    bool m_CenterLine = false;
    bool m_Transparent = false;

    // The thumb pictures, and the holder the small thumb is drawn from.
    const QPixmap DraggerSourceH;
    const QPixmap DraggerSourceV;
    const QPixmap DSH;
    const QPixmap DSV;
    QPixmap m_DraggerSource;
    QImage m_Image;
};
