#pragma once
// The font the windows were designed with. Where it is not installed, a
// Japanese Gothic that is stands in for it (app/main.cpp).
#include <QString>

inline QString DesignFontFamily() {
    return QStringLiteral("ＭＳ Ｐゴシック");
}
