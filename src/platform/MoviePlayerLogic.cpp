#include "platform/MoviePlayerLogic.h"

#include <QFileInfo>
#include <algorithm>
#include <cmath>

namespace platform::mpvlogic {

QList<QPair<QString, QString>> ParseOptionList(const QString& text) {
    QList<QPair<QString, QString>> out;
    const QStringList items = text.split(QLatin1Char(','));
    for (const QString& item : items) {
        const int eq = item.indexOf(QLatin1Char('='));
        const QString key = (eq < 0 ? item : item.left(eq)).trimmed();
        if (key.isEmpty())
            continue;
        const QString value = eq < 0 ? QStringLiteral("yes") : item.mid(eq + 1).trimmed();
        out.append({key, value});
    }
    return out;
}

double VolumePercentFromHundredthsDb(int hundredthsDb) {
    return std::max(0.0, 100.0 * std::pow(10.0, hundredthsDb / 6000.0));
}

int ClampKey(int semitones) {
    return std::clamp(semitones, -12, 12);
}

double PitchScaleFromSemitones(int semitones) {
    return std::pow(2.0, ClampKey(semitones) / 12.0);
}

QString MpvNumber(double value) {
    return QString::number(value, 'g', 12);
}

QString KeyFilter(double pitchScale) {
    // The formants move with the pitch: a key change transposes the whole
    // song. libmpv's default keeps the original spectral envelope, which
    // changes the level of tonal parts with the key (a bass line an octave
    // up lost 9 dB, a pure tone 35 dB).
    return QStringLiteral("@key:rubberband=pitch-scale=") + MpvNumber(pitchScale) +
           QStringLiteral(":formant=shifted");
}

QString PlayableAddress(const QString& path) {
    if (path.isEmpty())
        return QString();
    if (path.contains(QLatin1String("://")))
        return path;
    return QStringLiteral("appending://") + QFileInfo(path).absoluteFilePath();
}

}  // namespace platform::mpvlogic
