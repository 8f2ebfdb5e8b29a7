#pragma once
// The head of one HTTP/1.1 request, written from values: where it goes (the
// target exactly as the address writes it), the caller's header block in its
// order, the cookie line and what a body needs. Nothing here touches a socket.
//
// No CR, LF, NUL or other control byte from any of the values reaches the
// head: the target escapes them, header lines have them blanked, and a cookie
// holding one is left out.
#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <QUrl>

namespace platform {

// Where a request goes: scheme, host, port, and the target exactly as the
// address writes it after the host. Only what cannot stand in a request line
// (controls, blanks, bytes above 0x7E) is percent-encoded.
struct RequestTarget {
    bool ok = false;  // an http or https address with a host
    bool tls = false;
    QString host;
    quint16 port = 80;
    QByteArray path;  // "/free/search_result.php?&keybord_name=%82%A0..."
    QUrl url;         // for the cookie jar and for resolving redirects
};
RequestTarget ParseRequestTarget(const QString& address);

// The value of a Host line for the target: "host", "host:port" when the port
// is not the scheme's own, an IPv6 address in brackets.
QString HostLine(const RequestTarget& target);

// Whether a redirect from the request sent to `sent` may lead to `next`: the
// same host (any case) and port, or the step from http on port 80 up to https
// on port 443 of that host. So a service can never send the program to
// another host, to a loopback or private address it does not live on, or to
// the program's own port.
bool SameService(const RequestTarget& sent, const RequestTarget& next);

struct RequestHeadParts {
    QByteArray method;   // "GET", "POST" ...; an empty one is GET
    QByteArray target;   // the request target (RequestTarget::path)
    QString host;        // the Host line's value, when the block has none
    QString headers;     // the caller's lines joined by CR LF
    QList<QPair<QByteArray, QByteArray>> cookies;  // name and value, in the order sent
    qsizetype payloadSize = 0;
};

// Request line, the caller's lines as written and in their order (in CP932),
// Host when the block had none, the cookies that fit, Content-Length when a
// body needs one and the block had none, and the blank line.
QByteArray WriteRequestHead(const RequestHeadParts& parts);

}  // namespace platform
