#include "search/modURLEncode.h"

#include "platform/Cp932.h"

namespace modURLEncode {

QString URLEncode(const QString& text) {
    // No length limit: a text of any size is encoded whole; the service
    // decides what to answer to an over-long request.
    return URLEncodeBytes(platform::ToCp932(text));
}

QString URLEncodeBytes(QByteArrayView bytes) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    QString out;
    out.reserve(bytes.size() * 3);
    // The byte after a lead byte is encoded whatever its value: the second
    // byte of 表 is 0x5C, a backslash on its own.
    bool pair = false;
    for (const char c : bytes) {
        const auto b = static_cast<unsigned char>(c);
        if (b >= 0x80 || pair) {
            out += QLatin1Char('%');
            out += QLatin1Char(kHex[b >> 4]);
            out += QLatin1Char(kHex[b & 0x0F]);
            pair = !pair;
        } else if (b == 0x20) {
            out += QLatin1Char('+');
        } else {
            out += QLatin1Char(static_cast<char>(b));
        }
    }
    return out;
}

}  // namespace modURLEncode
