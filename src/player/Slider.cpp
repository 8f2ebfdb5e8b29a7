#include "player/Slider.h"

#include "platform/Twips.h"
#include "player/SliderGeometry.h"
#include "player/SliderPictures.h"

#include <QMouseEvent>
#include <QPainter>

namespace {

constexpr QRgb kDarkGrey = 0xFF404040;
constexpr QRgb kWhite = 0xFFFFFFFF;
constexpr QRgb kLightGrey = 0xFFE0E0E0;

// Defaults of the stored design values.
constexpr int kDefaultMax = 100;
constexpr int kDefaultHalfMarkColor = 0x0000FF;
constexpr int kDefaultBackColor = 0xC0C0C0;
constexpr int kDefaultTickMarkCnt = 5;

// Red in the low byte.
QRgb FromDesignColour(int colour) {
    return qRgb(colour & 0xFF, (colour >> 8) & 0xFF, (colour >> 16) & 0xFF);
}

// Rectangle outline with both corners included, one pixel wide; two corners
// on one row or column give a straight line with both ends.
void Outline(QPainter& painter, int x1, int y1, int x2, int y2, QRgb colour) {
    const int left = std::min(x1, x2), right = std::max(x1, x2);
    const int top = std::min(y1, y2), bottom = std::max(y1, y2);
    const QColor c = QColor::fromRgb(colour);
    painter.fillRect(QRect(left, top, right - left + 1, 1), c);
    painter.fillRect(QRect(left, bottom, right - left + 1, 1), c);
    painter.fillRect(QRect(left, top, 1, bottom - top + 1), c);
    painter.fillRect(QRect(right, top, 1, bottom - top + 1), c);
}

slidergeometry::Layout LayoutOf(const Slider& slider) {
    slidergeometry::Layout layout;
    layout.horizontal = slider.Style() != 0;
    layout.bigThumb = slider.ButSz() != 0;
    layout.max = slider.Max();
    layout.width = slider.width();
    layout.height = slider.height();
    return layout;
}

}  // namespace

Slider::Slider(QWidget* parent)
    : QWidget(parent),
      DraggerSourceH(SmallThumbHPicture()),
      DraggerSourceV(SmallThumbVPicture()),
      DSH(BigThumbHPicture()),
      DSV(BigThumbVPicture()) {
    setAutoFillBackground(true);
    // Max first, so that no redraw divides by 0.
    setMax(kDefaultMax);
    setStyle(0);
    setHalfMark(false);
    setHalfMarkColor(kDefaultHalfMarkColor);
    setBackColor(kDefaultBackColor);
    setTickMarks(true);
    setTickMarkCnt(kDefaultTickMarkCnt);
    setButSz(0);
    setTransparent(false);
}

double Slider::OneIncrement() const {
    return slidergeometry::OneIncrement(LayoutOf(*this));
}

void Slider::setBackColor(int colour) {
    m_BackColor = colour;
    QPalette p = palette();
    p.setColor(QPalette::Window, QColor::fromRgb(FromDesignColour(colour)));
    setPalette(p);
    DrawSlider();
}

void Slider::setButSz(int size) {
    m_ButSz = size;
    DrawSlider();
}

void Slider::setHalfMark(bool on) {
    m_HalfMark = on;
    DrawSlider();
}

void Slider::setBorder(bool on) {
    m_Border = on;
    DrawSlider();
}

void Slider::setCenterLine(bool on) {
    m_CenterLine = on;
    DrawSlider();
}

void Slider::setHalfMarkColor(int colour) {
    m_HalfMarkColor = colour;
    DrawSlider();
}

void Slider::setMax(int max) {
    m_Max = max;
}

void Slider::setTickMarks(bool on) {
    m_TickMarks = on;
    DrawSlider();
}

void Slider::setStyle(int style) {
    m_Style = style;
    const bool big = m_ButSz != 0;
    if (style != 0) m_DraggerSource = big ? DSH : DraggerSourceH;
    else m_DraggerSource = big ? DSV : DraggerSourceV;
    LayOut();
}

void Slider::setTickMarkCnt(int spacing) {
    m_TickMarkCnt = static_cast<qint16>(slidergeometry::ToInt16(spacing));
    DrawSlider();
}

void Slider::setValue(int value) {
    m_Value = static_cast<qint16>(slidergeometry::ToInt16(value));
    DrawSlider();
}

void Slider::setTransparent(bool on) {
    m_Transparent = on;
    DrawSlider();
}

void Slider::ReadProperties(const QVariantMap& stored) {
    setMax(stored.value(QStringLiteral("Max"), kDefaultMax).toInt());
    setValue(stored.value(QStringLiteral("Value"), 0).toInt());
    setStyle(stored.value(QStringLiteral("Style"), 0).toInt());
    setHalfMark(stored.value(QStringLiteral("HalfMark"), false).toBool());
    setHalfMarkColor(stored.value(QStringLiteral("HalfMarkColor"), kDefaultHalfMarkColor).toInt());
    setBackColor(stored.value(QStringLiteral("BackColor"), kDefaultBackColor).toInt());
    setTickMarks(stored.value(QStringLiteral("TickMarks"), true).toBool());
    setTickMarkCnt(stored.value(QStringLiteral("TickMarkCnt"), kDefaultTickMarkCnt).toInt());
    setButSz(stored.value(QStringLiteral("ButSz"), 0).toInt());
    setBorder(stored.value(QStringLiteral("Border"), false).toBool());
    setCenterLine(stored.value(QStringLiteral("CenterLine"), true).toBool());
    setTransparent(stored.value(QStringLiteral("Transparent"), false).toBool());
}

QVariantMap Slider::WriteProperties() const {
    QVariantMap stored;
    const auto keep = [&stored](const char* name, const QVariant& value, const QVariant& fallback) {
        if (value != fallback) stored.insert(QString::fromLatin1(name), value);
    };
    keep("Max", m_Max, kDefaultMax);
    keep("Value", int(m_Value), 0);
    keep("Style", m_Style, 0);
    keep("HalfMark", m_HalfMark, false);
    keep("HalfMarkColor", m_HalfMarkColor, kDefaultHalfMarkColor);
    keep("BackColor", m_BackColor, kDefaultBackColor);
    keep("TickMarks", m_TickMarks, true);
    keep("TickMarkCnt", int(m_TickMarkCnt), kDefaultTickMarkCnt);
    keep("ButSz", m_ButSz, 0);
    keep("Border", m_Border, false);
    keep("CenterLine", m_CenterLine, true);
    keep("Transparent", m_Transparent, false);
    return stored;
}

void Slider::LayOut() {
    // Across the track the control is always 335 twips; setting that resizes
    // the control again, which lays it out once more.
    const int cross = TwipsToPixels(slidergeometry::kCrossTwips);
    if (m_Style != 0 && height() != cross) resize(width(), cross);
    else if (m_Style == 0 && width() != cross) resize(cross, height());
    DrawSlider();
}

void Slider::resizeEvent(QResizeEvent*) {
    LayOut();
}

void Slider::DrawPicAtValue(qint16& value) {
    value = static_cast<qint16>(slidergeometry::ClampValue(value, m_Max));
    if (m_Image.isNull()) return;
    const slidergeometry::Layout layout = LayoutOf(*this);
    const QPixmap& thumb = !layout.bigThumb ? m_DraggerSource : layout.horizontal ? DSH : DSV;
    QPainter painter(&m_Image);
    painter.drawPixmap(slidergeometry::ThumbPosition(layout, value), thumb);
    painter.end();
    update();
}

void Slider::DrawSlider() {
    if (width() <= 0 || height() <= 0) {
        // Not placed yet: the value is still held to 0..Max.
        m_Image = QImage();
        m_Value = static_cast<qint16>(slidergeometry::ClampValue(m_Value, m_Max));
        return;
    }
    const slidergeometry::Layout layout = LayoutOf(*this);
    const int e = slidergeometry::TrackEnd(layout);
    const int b = height() - 1;
    const QRgb back = FromDesignColour(m_BackColor);
    m_Image = QImage(size(), QImage::Format_ARGB32);
    m_Image.fill(back);
    {
        QPainter painter(&m_Image);
        if (m_Border) {
            if (layout.horizontal) {
                Outline(painter, 0, 0, e, 0, kDarkGrey);
                Outline(painter, 0, 0, 0, b, kDarkGrey);
                Outline(painter, e, 0, e, b, kWhite);
                Outline(painter, 0, b, e, b, kWhite);
            } else {
                Outline(painter, 0, 0, 20, 0, kDarkGrey);
                Outline(painter, 0, 0, 0, e - 1, kDarkGrey);
                Outline(painter, 21, 0, 21, e, kWhite);
                Outline(painter, 0, e, 21, e, kWhite);
            }
        }
        if (m_TickMarks) {
            for (const int t : slidergeometry::TickPositions(e, m_TickMarkCnt)) {
                if (layout.horizontal) {
                    Outline(painter, t + 1, 4, t + 3, 20, kDarkGrey);
                    Outline(painter, t + 2, 5, t + 2, 19, kWhite);
                } else {
                    Outline(painter, 2, t + 1, 20, t + 3, kDarkGrey);
                    Outline(painter, 3, t + 2, 19, t + 2, kWhite);
                }
            }
        }
        if (m_HalfMark) {
            const int first = slidergeometry::HalfMarkFirstLine(e);
            const QColor colour = QColor::fromRgb(FromDesignColour(m_HalfMarkColor));
            if (layout.horizontal) painter.fillRect(QRect(first, 1, 2, 22), colour);
            else painter.fillRect(QRect(1, first, 22, 2), colour);
        }
        if (m_CenterLine) {
            if (layout.horizontal) {
                Outline(painter, 3, 10, e - 3, 13, kDarkGrey);
                Outline(painter, 4, 11, e - 4, 11, kWhite);
                Outline(painter, 4, 12, e - 4, 12, kLightGrey);
            } else {
                Outline(painter, 10, 3, 13, e - 3, kDarkGrey);
                Outline(painter, 11, 4, 11, e - 4, kWhite);
                Outline(painter, 12, 4, 12, e - 4, kLightGrey);
            }
        }
    }
    DrawPicAtValue(m_Value);

    // Transparency: every pixel of the background colour, wherever it lies,
    // lets the window behind show through.
    if (m_Transparent) {
        for (int y = 0; y < m_Image.height(); ++y) {
            auto* line = reinterpret_cast<QRgb*>(m_Image.scanLine(y));
            for (int x = 0; x < m_Image.width(); ++x)
                if (line[x] == back) line[x] = 0;
        }
    }
    setAutoFillBackground(!m_Transparent);
    update();
}

void Slider::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.drawImage(0, 0, m_Image);
}

void Slider::TakeValueFromMouse(const QMouseEvent* event) {
    // The left button alone; while it is held the control keeps the mouse, so
    // a drag past either end pins the value at 0 or Max.
    if (event->buttons() != Qt::LeftButton) return;
    const QPointF at = event->position();
    m_Value = static_cast<qint16>(slidergeometry::ValueFromMouse(LayoutOf(*this), at.x(), at.y()));
    DrawSlider();
    emit Change();
}

void Slider::mousePressEvent(QMouseEvent* event) {
    TakeValueFromMouse(event);
}

void Slider::mouseMoveEvent(QMouseEvent* event) {
    TakeValueFromMouse(event);
}
