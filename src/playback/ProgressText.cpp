/*
 * Turns a file length and a buffer size into a rounded percent and its caption, while the test for
 * a full buffer compares exact bytes.
 */
#include "playback/ProgressText.h"

#include <cmath>

namespace progresstext {

namespace {

// Halves to the even neighbour, as the player has always rounded.
qint64 RoundHalfEven(double value) {
    // Relies on the default rounding mode: 2.5 gives 2, 3.5 gives 4.
    return static_cast<qint64>(std::nearbyint(value));
}

// Blanks and digits together fill four characters up to 999, so the text after them stays put.
QString Blanks(qint64 percent) {
    if (percent < 10) return QStringLiteral("   ");
    if (percent < 100) return QStringLiteral("  ");
    return QStringLiteral(" ");
}

}  // namespace

qint64 Percent(qint64 length, int bufferMB) {
    const qint64 mb = bufferMB < 1 ? 1 : bufferMB;
    return RoundHalfEven(static_cast<double>(length) / 1000.0 / static_cast<double>(mb * 1000) * 100.0);
}

bool BufferFilled(qint64 length, int bufferMB) {
    const qint64 mb = bufferMB < 1 ? 1 : bufferMB;
    // With 1 MB, 995,001 bytes already show as 100% but do not pass here.
    return length > mb * 1000000;
}

QString Buffering(qint64 percent) {
    const qint64 bars = RoundHalfEven(static_cast<double>(percent) / 5.0);
    return QStringLiteral("バッファ中") + Blanks(percent) + QString::number(percent) + QStringLiteral("% ") +
           QString(bars > 0 ? bars : 0, QLatin1Char('|'));
}

QString Random(qint64 percent) {
    return QStringLiteral("ランダム再生中") + Blanks(percent) + QString::number(percent) +
           QStringLiteral("%　選曲してください");
}

}  // namespace progresstext
