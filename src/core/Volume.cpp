#include "core/Volume.h"

#include <cmath>

namespace volume {

int Scaled(int volume) {
    return volume * 100 - 10000;
}

int FromPlayer(int hundredthsDb) {
    return static_cast<int>(std::nearbyint((static_cast<double>(hundredthsDb) + 10000.0) / 100.0));
}

int FromSetting(const QString& stored, int fallback) {
    bool ok = false;
    const int value = stored.trimmed().toInt(&ok);
    return ok && value >= 0 && value <= 100 ? value : fallback;
}

}  // namespace volume
