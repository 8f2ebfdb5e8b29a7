#include "platform/HttpRequestHead.h"

#include "platform/Cp932.h"

#include <algorithm>

namespace platform {

namespace {

bool IsControl(char c) {
    const auto b = static_cast<unsigned char>(c);
    return b < 0x20 || b == 0x7F;
}

// A header line's name or value: a control byte becomes a blank, so nothing
// can end the line early or smuggle in another one. A TAB may stay.
QByteArray LineText(QByteArray text) {
    for (char& c : text)
        if (IsControl(c) && c != '\t') c = ' ';
    return text;
}

// A cookie may go into the Cookie line only when neither its name nor its
// value holds a control byte (CR, LF, NUL, TAB, DEL ...).
bool CookieFitsHead(const QByteArray& name, const QByteArray& value) {
    return std::none_of(name.begin(), name.end(), IsControl) && std::none_of(value.begin(), value.end(), IsControl);
}

// What a request line's target may not hold literally is percent-encoded.
QByteArray EscapedTarget(const QByteArray& raw) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    QByteArray out;
    out.reserve(raw.size() + 1);
    if (raw.isEmpty() || raw[0] != '/') out += '/';
    for (const char c : raw) {
        const auto b = static_cast<unsigned char>(c);
        if (b <= 0x20 || b >= 0x7F) {
            out += '%';
            out += kHex[b >> 4];
            out += kHex[b & 0x0F];
        } else {
            out += c;
        }
    }
    return out;
}

// A method is a token: anything else in it is dropped.
QByteArray Method(const QByteArray& method) {
    QByteArray out;
    for (const char c : method) {
        const auto b = static_cast<unsigned char>(c);
        if (b > 0x20 && b < 0x7F && !QByteArrayView("\"(),/:;<=>?@[\\]{}").contains(c)) out += c;
    }
    return out.isEmpty() ? QByteArrayLiteral("GET") : out;
}

struct HeaderLine {
    QByteArray name;
    QByteArray value;
};

// The header block's lines, in order. Lines without a name are dropped.
QList<HeaderLine> HeaderLines(const QString& block) {
    QList<HeaderLine> lines;
    for (QByteArray line : ToCp932(block).split('\n')) {
        if (line.endsWith('\r')) line.chop(1);
        line = LineText(line);
        const qsizetype colon = line.indexOf(':');
        if (colon < 0) continue;
        const QByteArray name = line.left(colon).trimmed();
        if (name.isEmpty()) continue;
        lines.append({name, line.mid(colon + 1).trimmed()});
    }
    return lines;
}

}  // namespace

RequestTarget ParseRequestTarget(const QString& address) {
    RequestTarget t;
    const qsizetype schemeEnd = address.indexOf(QStringLiteral("://"));
    if (schemeEnd <= 0) return t;
    const QString scheme = address.left(schemeEnd).toLower();
    if (scheme != QLatin1String("http") && scheme != QLatin1String("https")) return t;
    t.tls = scheme == QLatin1String("https");
    qsizetype pathStart = schemeEnd + 3;
    while (pathStart < address.size() && address[pathStart] != u'/' && address[pathStart] != u'?') ++pathStart;
    const QString authority = address.mid(schemeEnd + 3, pathStart - schemeEnd - 3);
    const QUrl base(scheme + QStringLiteral("://") + authority + QLatin1Char('/'));
    if (!base.isValid() || base.host().isEmpty()) return t;
    t.host = base.host();
    t.port = quint16(base.port(t.tls ? 443 : 80));
    t.path = EscapedTarget(ToCp932(address.mid(pathStart)));
    const qsizetype query = t.path.indexOf('?');
    t.url = QUrl(scheme + QStringLiteral("://") + authority +
                 QString::fromLatin1(query < 0 ? t.path : t.path.left(query)));
    t.ok = true;
    return t;
}

QString HostLine(const RequestTarget& t) {
    const bool defaultPort = t.port == (t.tls ? 443 : 80);
    const QString host = t.host.contains(u':') ? QLatin1Char('[') + t.host + QLatin1Char(']') : t.host;
    return defaultPort ? host : host + QLatin1Char(':') + QString::number(t.port);
}

bool SameService(const RequestTarget& sent, const RequestTarget& next) {
    if (!sent.ok || !next.ok || sent.host.compare(next.host, Qt::CaseInsensitive) != 0) return false;
    if (sent.tls == next.tls) return sent.port == next.port;
    return !sent.tls && sent.port == 80 && next.port == 443;
}

QByteArray WriteRequestHead(const RequestHeadParts& parts) {
    const QByteArray method = Method(parts.method);
    QByteArray head = method + ' ' + EscapedTarget(parts.target) + " HTTP/1.1\r\n";
    bool hasHost = false;
    bool hasLength = false;
    for (const HeaderLine& line : HeaderLines(parts.headers)) {
        hasHost = hasHost || line.name.compare("Host", Qt::CaseInsensitive) == 0;
        hasLength = hasLength || line.name.compare("Content-Length", Qt::CaseInsensitive) == 0;
        head += line.name + ": " + line.value + "\r\n";
    }
    if (!hasHost) head += "Host: " + LineText(parts.host.toLatin1()) + "\r\n";
    // A cookie value the peer chose could otherwise end the line and add
    // lines of its own; such a cookie is not sent at all.
    QByteArray cookie;
    for (const auto& [name, value] : parts.cookies) {
        if (!CookieFitsHead(name, value)) continue;
        if (!cookie.isEmpty()) cookie += "; ";
        cookie += name + '=' + value;
    }
    if (!cookie.isEmpty()) head += "Cookie: " + cookie + "\r\n";
    if (!hasLength && (parts.payloadSize > 0 || method == "POST"))
        head += "Content-Length: " + QByteArray::number(parts.payloadSize) + "\r\n";
    head += "\r\n";
    return head;
}

}  // namespace platform
