// CP932 both ways, the full-width conversion and the search text's URL
// encoding on any bytes: decoding and encoding agree, the table decoder gives
// what the converter gives, the wide form holds no narrow character and stays
// in the code page, and the URL form is plain ASCII without blanks that
// decodes back to the bytes.
#include "FuzzCheck.h"
#include "platform/Cp932.h"
#include "search/WideText.h"
#include "search/modURLEncode.h"

#include <cstddef>
#include <cstdint>

namespace {

int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// The reading of a query value that a service applies: "%XX" is a byte, "+" a blank.
QByteArray UrlDecode(const QString& encoded) {
    const QByteArray text = encoded.toLatin1();
    QByteArray bytes;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] == '%' && i + 2 < text.size() && HexValue(text[i + 1]) >= 0 && HexValue(text[i + 2]) >= 0) {
            bytes += char(HexValue(text[i + 1]) * 16 + HexValue(text[i + 2]));
            i += 2;
        } else if (text[i] == '+') {
            bytes += ' ';
        } else {
            bytes += text[i];
        }
    }
    return bytes;
}

}  // namespace

namespace {

// What the result page reader writes for a text.
QString Wide(QStringView text) {
    QString out(text.size(), Qt::Uninitialized);
    out.truncate(widetext::WriteWideWithoutTabs(text, reinterpret_cast<char16_t*>(out.data())));
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArrayView bytes(data, static_cast<qsizetype>(size));

    // Bytes → text → bytes → text: the text survives (U+FFFD has no form and
    // comes back as "?").
    const QString text = platform::FromCp932(bytes);
    FUZZ_CHECK(platform::FromCp932Fast(bytes) == text);
    const QByteArray encoded = platform::ToCp932(text);
    QString expected = text;
    expected.replace(QChar(0xFFFD), QLatin1Char('?'));
    FUZZ_CHECK(platform::FromCp932(encoded) == expected);

    // The same bytes read as UTF-16: any text at all, lone surrogates included.
    const QString any = QString::fromUtf16(reinterpret_cast<const char16_t*>(data), qsizetype(size / 2));

    for (const QString* input : {&text, &any}) {
        const QString wide = Wide(*input);
        FUZZ_CHECK(wide.size() <= input->size());
        for (const QChar c : wide) {
            FUZZ_CHECK(!(c.unicode() >= 0x20 && c.unicode() < 0x7F));
            FUZZ_CHECK(!(c.unicode() >= 0xFF61 && c.unicode() <= 0xFF9F));
        }
        FUZZ_CHECK(Wide(wide) == wide);
        // Dropping the TABs while widening is widening the text without them.
        QString withoutTabs = *input;
        withoutTabs.remove(QLatin1Char('\t'));
        FUZZ_CHECK(wide == Wide(withoutTabs));
    }
    // What the code page can hold, its wide form can hold too.
    const QString wide = Wide(expected);
    FUZZ_CHECK(platform::FromCp932(platform::ToCp932(wide)) == wide);

    // The URL form: ASCII without a blank or a byte that would end the value
    // or cut the request, "%" only as an escape, and it decodes back to the bytes.
    const QString url = modURLEncode::URLEncodeBytes(bytes);
    for (qsizetype i = 0; i < url.size(); ++i) {
        const QChar c = url[i];
        FUZZ_CHECK(c.unicode() < 0x80 && !QStringLiteral(" &#=?").contains(c));
        if (c == QLatin1Char('%'))
            FUZZ_CHECK(i + 2 < url.size() && HexValue(url[i + 1].toLatin1()) >= 0 &&
                       HexValue(url[i + 2].toLatin1()) >= 0);
    }
    FUZZ_CHECK(UrlDecode(url) == bytes);
    FUZZ_CHECK(modURLEncode::URLEncode(text) == modURLEncode::URLEncodeBytes(encoded));
    return 0;
}
