#include "core/KanaMarks.h"

namespace kanamarks {
namespace {

struct Pair {
    char16_t from;
    char16_t to;
};

constexpr Pair kVoiced[] = {
    {u'か', u'が'}, {u'き', u'ぎ'}, {u'く', u'ぐ'}, {u'け', u'げ'}, {u'こ', u'ご'}, {u'さ', u'ざ'}, {u'し', u'じ'},
    {u'す', u'ず'}, {u'せ', u'ぜ'}, {u'そ', u'ぞ'}, {u'た', u'だ'}, {u'ち', u'ぢ'}, {u'つ', u'づ'}, {u'て', u'で'},
    {u'と', u'ど'}, {u'は', u'ば'}, {u'ひ', u'び'}, {u'ふ', u'ぶ'}, {u'へ', u'べ'}, {u'ほ', u'ぼ'}, {u'う', u'ヴ'},
};
constexpr Pair kSemiVoiced[] = {
    {u'は', u'ぱ'}, {u'ひ', u'ぴ'}, {u'ふ', u'ぷ'}, {u'へ', u'ぺ'}, {u'ほ', u'ぽ'},
};

template <std::size_t N>
char16_t Find(const Pair (&table)[N], char16_t c) {
    for (const Pair& p : table)
        if (p.from == c) return p.to;
    return 0;
}

}  // namespace

char16_t MarkedKana(char16_t last, int index) {
    if (index == kVoicedKey) return Find(kVoiced, last);
    if (index == kSemiVoicedKey) return Find(kSemiVoiced, last);
    return 0;
}

QString ApplyMark(const QString& text, int index) {
    if (text.isEmpty()) return text;
    const char16_t marked = MarkedKana(text.back().unicode(), index);
    if (!marked) return text;
    QString out = text;
    out.back() = QChar(marked);
    return out;
}

QString ChangeRule(const QString& text) {
    if (text == QLatin1String("1") || text == QLatin1String("0")) return QString();
    return text;
}

}  // namespace kanamarks
