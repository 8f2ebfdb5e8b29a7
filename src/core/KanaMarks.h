#pragma once
// The kana keyboard's two mark keys and the search box's change rule, as
// functions from text to text.
#include <QString>
#include <QStringView>

namespace kanamarks {

constexpr int kVoicedKey = 0;      // "゛"
constexpr int kSemiVoicedKey = 1;  // "゜"

// The character that `last` becomes under the mark key `index`, or 0 when the
// table has no pair for it (a voiced kana is not changed again).
char16_t MarkedKana(char16_t last, int index);
// The box's text after a mark key: only its last character can change; a mark
// is never typed on its own.
QString ApplyMark(const QString& text, int index);
// A text of exactly one half-width "1" or "0" becomes empty; anything else stays.
QString ChangeRule(const QString& text);

}  // namespace kanamarks
