#include "remote/modebURLDecode.h"

#include "platform/Cp932.h"

namespace modebURLDecode {
namespace {

int HexValue(QChar c) {
    const char16_t u = c.unicode();
    if (u >= '0' && u <= '9') return u - '0';
    if (u >= 'A' && u <= 'F') return u - 'A' + 10;
    if (u >= 'a' && u <= 'f') return u - 'a' + 10;
    return -1;
}

// The character's single CP932 byte, or -1 when it takes two.
int SingleByte(QChar c) {
    const int code = platform::Cp932CodeOf(c);
    return code < 256 ? code : -1;
}

}  // namespace

int ebURLDecode(QStringView text, QByteArray& bytes) {
    if (text.isEmpty()) return 0;
    bytes.resize(text.size());
    qsizetype count = 0;
    const qsizetype n = text.size();
    qsizetype i = 0;
    while (i < n) {
        const QChar c = text[i];
        if (c == QLatin1Char('%')) {
            const int high = i + 1 < n ? HexValue(text[i + 1]) : -1;
            const int low = i + 2 < n ? HexValue(text[i + 2]) : -1;
            if (high >= 0 && low >= 0) {
                bytes[count++] = static_cast<char>(high * 16 + low);
                i += 3;
            } else if (high >= 0) {
                bytes[count++] = static_cast<char>(high);
                i += 2;
            } else {
                bytes[count++] = '%';
                i += 1;
            }
        } else if (c == QLatin1Char('+')) {
            bytes[count++] = ' ';
            i += 1;
        } else {
            if (const int b = SingleByte(c); b >= 0) bytes[count++] = static_cast<char>(b);
            i += 1;
        }
    }
    bytes.resize(count);
    return static_cast<int>(count);
}

}  // namespace modebURLDecode
