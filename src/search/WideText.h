#pragma once
// Narrow to wide characters, as the Japanese locale's full-width conversion
// does it for the result list: ASCII letters, digits, symbols and the space
// become their full-width forms, half-width katakana become full-width
// katakana (a following half-width voiced or semi-voiced mark joins the kana
// into one character: ｶﾞ → ガ, ﾊﾟ → パ, ｳﾞ → ヴ). Everything else stays.
#include <QString>
#include <QStringView>

namespace widetext {
// Writes the wide form of `text` with every TAB left out first (so a TAB
// between a kana and its mark does not keep them apart) to `out`, which has
// room for text.size() units; returns the number written.
qsizetype WriteWideWithoutTabs(QStringView text, char16_t* out);
}  // namespace widetext
