#include "search/modURLEncode.h"

#include "platform/Cp932.h"

namespace modURLEncode {

QString URLEncode(const QString& text) {
    // No length limit: a text of any size is encoded whole; the service
    // decides what to answer to an over-long request.
    return URLEncodeBytes(platform::ToCp932(text));
}

namespace {

// Bytes a query value cannot hold as they are: "&" and "=" end or split the
// value, "+" and "%" would be read as a blank and an escape, "#" cuts the
// request and "?" opens a query of its own.
bool IsReserved(unsigned char b) {
    return b == '&' || b == '+' || b == '#' || b == '%' || b == '=' || b == '?';
}

}  // namespace

QString URLEncodeBytes(QByteArrayView bytes) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    QString out;
    out.reserve(bytes.size() * 3);
    const auto escape = [&out](unsigned char b) {
        out += QLatin1Char('%');
        out += QLatin1Char(kHex[b >> 4]);
        out += QLatin1Char(kHex[b & 0x0F]);
    };
    // The byte after a lead byte is encoded whatever its value: the second
    // byte of 表 is 0x5C, a backslash on its own.
    bool pair = false;
    for (const char c : bytes) {
        const auto b = static_cast<unsigned char>(c);
        if (b >= 0x80 || pair) {
            escape(b);
            pair = !pair;
        } else if (IsReserved(b)) {
            escape(b);
        } else if (b == 0x20) {
            out += QLatin1Char('+');
        } else {
            out += QLatin1Char(static_cast<char>(b));
        }
    }
    return out;
}

}  // namespace modURLEncode
