#include "player/Pictures.h"
#include "core/DesignFont.h"

#include <QPainter>
#include <QPainterPath>

namespace {

const QColor kYellow(255, 255, 0);
const QColor kPanel(40, 40, 48);

QPixmap Blank(int w, int h) {
    QPixmap pixmap(w, h);
    pixmap.fill(Qt::black);
    return pixmap;
}

void RoundedPanel(QPainter& painter, const QRect& area, const QColor& border) {
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(border, 2));
    painter.setBrush(kPanel);
    painter.drawRoundedRect(QRectF(area).adjusted(1, 1, -1, -1), 5, 5);
}

void CentredText(QPainter& painter, const QRect& area, const QString& text, int pixelSize, const QColor& colour,
                 bool bold = true) {
    QFont font(DesignFontFamily());
    font.setPixelSize(pixelSize);
    font.setBold(bold);
    painter.setFont(font);
    painter.setPen(colour);
    painter.drawText(area, Qt::AlignCenter, text);
}

QPixmap Triangle(int w, int h, bool up) {
    QPixmap pixmap = Blank(w, h);
    QPainter painter(&pixmap);
    RoundedPanel(painter, pixmap.rect(), QColor(120, 120, 130));
    QPainterPath path;
    const double cx = w / 2.0;
    if (up) {
        path.moveTo(cx, 6);
        path.lineTo(w - 7, h - 7);
        path.lineTo(7, h - 7);
    } else {
        path.moveTo(7, 7);
        path.lineTo(w - 7, 7);
        path.lineTo(cx, h - 6);
    }
    path.closeSubpath();
    painter.fillPath(path, kYellow);
    return pixmap;
}

}  // namespace

QPixmap KeyIndicatorPicture(int index) {
    if (index == 25) {
        QPixmap pixmap = Blank(88, 29);
        QPainter painter(&pixmap);
        RoundedPanel(painter, pixmap.rect(), QColor(120, 120, 130));
        CentredText(painter, pixmap.rect(), QStringLiteral("キー"), 15, kYellow);
        return pixmap;
    }
    const int key = index - 12;
    const int width = (key == 0) ? 29 : (key <= -10 || key >= 10) ? 43 : 33;
    QPixmap pixmap = Blank(width, 35);
    QPainter painter(&pixmap);
    // Up is warm, down is cool, the original key is white.
    const QColor colour = key > 0 ? QColor(255, 140, 60) : key < 0 ? QColor(90, 190, 255) : Qt::white;
    RoundedPanel(painter, pixmap.rect(), colour);
    const QString text = key > 0 ? QStringLiteral("+%1").arg(key) : QString::number(key);
    CentredText(painter, pixmap.rect(), text, 17, colour);
    return pixmap;
}

QPixmap KeyDownPicture() {
    return Triangle(28, 26, false);
}

QPixmap KeyUpPicture() {
    return Triangle(29, 27, true);
}

QPixmap MainWindowPicture() {
    QPixmap pixmap = Blank(131, 32);
    QPainter painter(&pixmap);
    RoundedPanel(painter, pixmap.rect(), QColor(120, 120, 130));
    CentredText(painter, pixmap.rect(), QStringLiteral("メイン画面"), 15, kYellow);
    return pixmap;
}

QPixmap FullScreenPicture(bool maximised) {
    QPixmap pixmap = Blank(maximised ? 51 : 48, 32);
    QPainter painter(&pixmap);
    RoundedPanel(painter, pixmap.rect(), QColor(120, 120, 130));
    painter.setPen(QPen(kYellow, 2));
    const QRectF frame = QRectF(pixmap.rect()).adjusted(12, 9, -12, -9);
    if (maximised) {
        // Two corners pointing inwards: back to the window.
        painter.drawRect(frame.adjusted(5, 3, -5, -3));
    } else {
        painter.drawRect(frame);
    }
    return pixmap;
}

QPixmap SettingsPicture() {
    QPixmap pixmap(19, 19);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(QColor(60, 60, 60), 3, Qt::SolidLine, Qt::RoundCap));
    for (int i = 0; i < 4; ++i) {
        painter.save();
        painter.translate(9.5, 9.5);
        painter.rotate(45 * i);
        painter.drawLine(QPointF(0, -8), QPointF(0, 8));
        painter.restore();
    }
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(60, 60, 60));
    painter.drawEllipse(QPointF(9.5, 9.5), 6, 6);
    painter.setBrush(QColor(230, 230, 230));
    painter.drawEllipse(QPointF(9.5, 9.5), 2.5, 2.5);
    return pixmap;
}

QPixmap HelpPicture() {
    QPixmap pixmap(19, 19);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(40, 90, 200));
    painter.drawEllipse(QRectF(0.5, 0.5, 18, 18));
    CentredText(painter, pixmap.rect(), QStringLiteral("?"), 14, Qt::white);
    return pixmap;
}

QPixmap SpeakerPicture(bool muted) {
    QPixmap pixmap(32, 32);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath body;
    body.moveTo(5, 12);
    body.lineTo(11, 12);
    body.lineTo(18, 5);
    body.lineTo(18, 27);
    body.lineTo(11, 20);
    body.lineTo(5, 20);
    body.closeSubpath();
    painter.fillPath(body, QColor(50, 50, 50));
    painter.setPen(QPen(muted ? QColor(220, 30, 30) : QColor(50, 50, 50), 2.5, Qt::SolidLine, Qt::RoundCap));
    if (muted) {
        painter.drawLine(QPointF(21, 11), QPointF(29, 21));
        painter.drawLine(QPointF(29, 11), QPointF(21, 21));
    } else {
        painter.drawArc(QRectF(14, 10, 10, 12), -60 * 16, 120 * 16);
        painter.drawArc(QRectF(13, 6, 16, 20), -60 * 16, 120 * 16);
    }
    return pixmap;
}
