#include "search/WideText.h"

#include <iterator>

namespace widetext {
namespace {

// Full-width forms of U+FF61..U+FF9F in order (｡ to ﾟ).
constexpr char16_t kKatakana[] = {
    u'。', u'「', u'」', u'、', u'・', u'ヲ', u'ァ', u'ィ', u'ゥ', u'ェ', u'ォ', u'ャ', u'ュ', u'ョ', u'ッ',
    u'ー', u'ア', u'イ', u'ウ', u'エ', u'オ', u'カ', u'キ', u'ク', u'ケ', u'コ', u'サ', u'シ', u'ス', u'セ',
    u'ソ', u'タ', u'チ', u'ツ', u'テ', u'ト', u'ナ', u'ニ', u'ヌ', u'ネ', u'ノ', u'ハ', u'ヒ', u'フ', u'ヘ',
    u'ホ', u'マ', u'ミ', u'ム', u'メ', u'モ', u'ヤ', u'ユ', u'ヨ', u'ラ', u'リ', u'ル', u'レ', u'ロ', u'ワ',
    u'ン', u'゛', u'゜'};
static_assert(std::size(kKatakana) == 0xFF9F - 0xFF61 + 1);

constexpr char16_t kVoicedMark = 0xFF9E;
constexpr char16_t kSemiVoicedMark = 0xFF9F;

// The voiced form of a full-width katakana, or 0 when it has none in the
// Japanese character set.
char16_t Voiced(char16_t kana) {
    if (kana == u'ウ') return u'ヴ';
    if ((kana >= u'カ' && kana <= u'ト') && kana != u'ッ') {
        // カ..チ alternate plain/voiced; ツ テ ト follow the small ッ.
        if (kana <= u'チ') return (kana - u'カ') % 2 == 0 ? char16_t(kana + 1) : 0;
        if (kana == u'ツ' || kana == u'テ' || kana == u'ト') return char16_t(kana + 1);
        return 0;
    }
    if (kana >= u'ハ' && kana <= u'ホ' && (kana - u'ハ') % 3 == 0) return char16_t(kana + 1);
    return 0;
}

char16_t SemiVoiced(char16_t kana) {
    if (kana >= u'ハ' && kana <= u'ホ' && (kana - u'ハ') % 3 == 0) return char16_t(kana + 2);
    return 0;
}

}  // namespace

QString ToWide(QStringView text) {
    QString out;
    out.resize(text.size());
    char16_t* dst = reinterpret_cast<char16_t*>(out.data());
    qsizetype n = 0;
    const qsizetype size = text.size();
    for (qsizetype i = 0; i < size; ++i) {
        const char16_t c = text[i].unicode();
        if (c == u' ') {
            dst[n++] = 0x3000;
        } else if (c > 0x20 && c < 0x7F && c != u'\\') {
            // The backslash is the yen sign of the Japanese code page and has
            // no full-width form there, so the conversion leaves it alone.
            dst[n++] = char16_t(c - 0x21 + 0xFF01);
        } else if (c >= 0xFF61 && c <= 0xFF9F) {
            const char16_t wide = kKatakana[c - 0xFF61];
            const char16_t next = i + 1 < size ? text[i + 1].unicode() : 0;
            char16_t joined = 0;
            if (next == kVoicedMark) joined = Voiced(wide);
            else if (next == kSemiVoicedMark) joined = SemiVoiced(wide);
            if (joined && c != 0xFF9E && c != 0xFF9F) {
                dst[n++] = joined;
                ++i;
            } else {
                dst[n++] = wide;
            }
        } else {
            dst[n++] = c;
        }
    }
    out.truncate(n);
    return out;
}

}  // namespace widetext
