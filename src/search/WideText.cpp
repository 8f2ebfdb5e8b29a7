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

// Writes the wide form of `text` (TABs left out when `dropTabs`) to `dst`,
// which has room for text.size() units; returns the number written.
qsizetype Convert(QStringView text, bool dropTabs, char16_t* dst) {
    qsizetype n = 0;
    const qsizetype size = text.size();
    const char16_t* src = text.utf16();
    for (qsizetype i = 0; i < size; ++i) {
        const char16_t c = src[i];
        if (c == u'\t' && dropTabs) continue;
        if (c == u' ') {
            dst[n++] = 0x3000;
        } else if (c > 0x20 && c < 0x7F) {
            // Every ASCII symbol, the backslash too (＼ is in the code page).
            dst[n++] = char16_t(c - 0x21 + 0xFF01);
        } else if (c >= 0xFF61 && c <= 0xFF9F) {
            const char16_t wide = kKatakana[c - 0xFF61];
            qsizetype j = i + 1;
            if (dropTabs)
                while (j < size && src[j] == u'\t') ++j;
            const char16_t next = j < size ? src[j] : 0;
            char16_t joined = 0;
            if (c != kVoicedMark && c != kSemiVoicedMark) {
                if (next == kVoicedMark) joined = Voiced(wide);
                else if (next == kSemiVoicedMark) joined = SemiVoiced(wide);
            }
            if (joined) {
                dst[n++] = joined;
                i = j;
            } else {
                dst[n++] = wide;
            }
        } else {
            dst[n++] = c;
        }
    }
    return n;
}

}  // namespace

qsizetype WriteWideWithoutTabs(QStringView text, char16_t* out) {
    return Convert(text, true, out);
}

}  // namespace widetext
