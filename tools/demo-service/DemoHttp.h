#pragma once
// The small HTTP/1.1 pieces of the demo service as plain functions: request
// framing, byte ranges, content coding, cookies. The server wires them to
// sockets; tests can call them directly.
#include <QByteArray>
#include <QByteArrayView>
#include <QDateTime>
#include <QList>
#include <QPair>

namespace demo {

struct HttpRequest {
    QByteArray method;   // "GET", "POST", "HEAD" ...
    QByteArray target;   // as sent: "/free/search_result.php?&keybord_name=..."
    QByteArray path;     // target up to "?"
    QByteArray query;    // after the first "?" (empty when none)
    QByteArray version;  // "HTTP/1.1"
    QList<QPair<QByteArray, QByteArray>> headers;  // names as sent, values trimmed
    QByteArray head;     // request line and header lines as received, LF-separated
    QByteArray body;

    // First header of that name (case-insensitive), or empty.
    QByteArray header(QByteArrayView name) const;
    // All values of that name joined with ", " (Accept-Encoding may come twice).
    QByteArray headerList(QByteArrayView name) const;
    // HTTP/1.1 keeps the connection unless "Connection: close"; HTTP/1.0 only
    // with "Connection: keep-alive".
    bool keepAlive() const;
};

enum class FrameResult { Incomplete, Complete, Bad, HeadTooLarge, BodyTooLarge, Unsupported };

constexpr qsizetype kMaxHeadBytes = 64 * 1024;
constexpr qsizetype kMaxBodyBytes = 1024 * 1024;

// Takes one request off the front of `buffer` when it is complete (head and a
// Content-Length body). Bad framing, heads or bodies over the limits, and
// chunked request bodies are reported without consuming anything.
FrameResult TakeRequest(QByteArray& buffer, HttpRequest* out);

// A single byte range of a resource of `size` bytes.
struct ByteRange {
    enum Kind { None, Satisfiable, Unsatisfiable } kind = None;  // None: no usable Range, send it all
    qint64 first = 0;
    qint64 last = 0;  // inclusive
};
// "bytes=a-b", "bytes=a-", "bytes=-n". Several ranges, other units and
// malformed values give None (the whole resource with 200, which HTTP allows).
ByteRange ParseRange(QByteArrayView header, qint64 size);

enum class ContentCoding { Identity, Gzip, Deflate };
// Chooses gzip over deflate, honours "q=0".
ContentCoding ChooseCoding(QByteArrayView acceptEncoding);
// gzip (RFC 1952) or zlib-wrapped deflate (RFC 1950, what HTTP calls deflate).
QByteArray Compress(QByteArrayView data, ContentCoding coding);
QByteArray CodingName(ContentCoding coding);  // "gzip", "deflate", ""

// The value of one cookie from the request's Cookie headers, or empty.
QByteArray CookieValue(const HttpRequest& request, QByteArrayView name);
// application/x-www-form-urlencoded pairs, values still percent-encoded.
QList<QPair<QByteArray, QByteArray>> SplitForm(QByteArrayView body);

// RFC 7231 IMF-fixdate.
QByteArray HttpDate(const QDateTime& when);

}  // namespace demo
