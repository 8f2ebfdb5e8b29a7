/*
 * Judges a framed request by the text of its Host and Origin values alone, with no name lookup and
 * no state kept between calls. CheckSender settles the host first, through IsOwnHost, which splits
 * off a port and matches what is left. Only then are a POST's origins compared with that same Host
 * value.
 */
#include "remote/SenderCheck.h"

#include <QHostAddress>
#include <QString>

namespace remote {
namespace {

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

char LowerAscii(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

bool EqualsNoCase(QByteArrayView a, QByteArrayView b) {
    if (a.size() != b.size()) return false;
    for (qsizetype i = 0; i < a.size(); ++i)
        if (LowerAscii(a[i]) != LowerAscii(b[i])) return false;
    return true;
}

bool IsPort(QByteArrayView text) {
    if (text.isEmpty() || text.size() > 5) return false;
    for (char c : text)
        if (!IsDigit(c)) return false;
    return true;
}

// Four decimal numbers of 0 to 255 joined by dots, without leading zeros
// (which some readers take as octal), and nothing else.
bool IsIPv4Literal(QByteArrayView name) {
    int parts = 0;
    qsizetype i = 0;
    // The bound includes the size so that a trailing dot is seen: "1.2.3." comes round with no
    // digits left and is refused, as is an empty name.
    while (i <= name.size()) {
        qsizetype end = i;
        int value = 0;
        while (end < name.size() && IsDigit(name[end]) && end - i < 3) value = value * 10 + (name[end++] - '0');
        // A fourth digit is left unread, so "1234" stops at '4' and fails the dot test below.
        if (end == i || value > 255 || (name[i] == '0' && end - i > 1)) return false;
        ++parts;
        if (end == name.size()) return parts == 4;
        if (name[end] != '.') return false;
        i = end + 1;
    }
    return false;
}

bool IsIPv6Literal(QByteArrayView text) {
    QHostAddress address;
    return !text.isEmpty() && address.setAddress(QString::fromLatin1(text)) &&
           address.protocol() == QAbstractSocket::IPv6Protocol;
}

}  // namespace

bool IsOwnHost(QByteArrayView host, QByteArrayView machineName) {
    QByteArrayView name = host;
    if (host.startsWith('[')) {
        const qsizetype close = host.indexOf(']');
        if (close < 0) return false;
        const QByteArrayView rest = host.sliced(close + 1);
        if (!rest.isEmpty() && !(rest.front() == ':' && IsPort(rest.sliced(1)))) return false;
        return IsIPv6Literal(host.sliced(1, close - 1));
    }
    // An IPv6 address without brackets fails here or below: "::1" splits into port "1" and name
    // ":", which still holds a colon.
    if (const qsizetype colon = host.lastIndexOf(':'); colon >= 0) {
        if (!IsPort(host.sliced(colon + 1))) return false;
        name = host.first(colon);
    }
    if (name.isEmpty() || name.contains(':')) return false;
    return IsIPv4Literal(name) || EqualsNoCase(name, "localhost") ||
           (!machineName.isEmpty() && EqualsNoCase(name, machineName));
}

Sender CheckSender(const FramedRequest& request, QByteArrayView machineName) {
    if (request.hosts.size() > 1) return Sender::ForeignHost;
    if (request.hosts.size() == 1 && !IsOwnHost(request.hosts.front(), machineName)) return Sender::ForeignHost;
    if (request.post) {
        // Without a Host line the page's own origin is unknown, so no Origin is its own.
        const QByteArray own = request.hosts.isEmpty() ? QByteArray() : "http://" + request.hosts.front();
        for (const QByteArray& origin : request.origins)
            if (own.isEmpty() || !EqualsNoCase(origin, own)) return Sender::ForeignOrigin;
    }
    return Sender::Accepted;
}

}  // namespace remote
