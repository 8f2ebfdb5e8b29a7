#include "platform/Inet.h"

#include "platform/Cp932.h"

#include <QNetworkCookie>
#include <QNetworkCookieJar>
#include <QPointer>
#include <QSslSocket>
#include <QTcpSocket>
#include <QTimer>
#include <QUrl>

#include <zlib.h>

#include <array>
#include <vector>

// HTTP/1.1 is spoken here over a plain socket rather than through
// QNetworkAccessManager: the manager sends the header lines as given, but it
// rewrites the request target (QUrl turns "%7E" into "~" and "%41" into "A",
// and escapes "#", "^" and "\"), and the service must see the search text's
// bytes exactly as the encoder made them.

namespace platform {

namespace {

constexpr int kMaxRedirects = 10;
constexpr qsizetype kMaxHeadBytes = 256 * 1024;

enum class Coding { Identity, Gzip, Deflate };

Coding CodingOf(QByteArray value) {
    value = value.trimmed().toLower();
    if (value == "gzip" || value == "x-gzip") return Coding::Gzip;
    if (value == "deflate") return Coding::Deflate;
    return Coding::Identity;
}

struct HeaderLine {
    QByteArray name;
    QByteArray value;
};

// The header block's lines, in order. Lines without a name are dropped, and
// no line can carry a CR or LF of its own.
QList<HeaderLine> HeaderLines(const QString& block) {
    QList<HeaderLine> lines;
    for (QByteArray line : ToCp932(block).split('\n')) {
        if (line.endsWith('\r')) line.chop(1);
        line.replace('\r', ' ');
        const qsizetype colon = line.indexOf(':');
        if (colon <= 0) continue;
        lines.append({line.left(colon).trimmed(), line.mid(colon + 1).trimmed()});
    }
    return lines;
}

// Where the request goes: scheme, host, port, and the target exactly as the
// address writes it after the host. Only what cannot stand in a request line
// (controls, blanks, bytes above 0x7E) is percent-encoded.
struct Target {
    bool ok = false;
    bool tls = false;
    QString host;
    quint16 port = 80;
    QByteArray path;  // "/free/search_result.php?&keybord_name=%82%A0..."
    QUrl url;         // for the cookie jar and for resolving redirects
};

Target ParseTarget(const QString& address) {
    Target t;
    const qsizetype schemeEnd = address.indexOf(QStringLiteral("://"));
    if (schemeEnd <= 0) return t;
    const QString scheme = address.left(schemeEnd).toLower();
    if (scheme != QLatin1String("http") && scheme != QLatin1String("https")) return t;
    t.tls = scheme == QLatin1String("https");
    qsizetype pathStart = schemeEnd + 3;
    while (pathStart < address.size() && address[pathStart] != u'/' && address[pathStart] != u'?') ++pathStart;
    const QUrl authority(scheme + QStringLiteral("://") + address.mid(schemeEnd + 3, pathStart - schemeEnd - 3) +
                         QLatin1Char('/'));
    if (!authority.isValid() || authority.host().isEmpty()) return t;
    t.host = authority.host();
    t.port = quint16(authority.port(t.tls ? 443 : 80));

    QByteArray raw = ToCp932(address.mid(pathStart));
    if (raw.isEmpty() || raw[0] != '/') raw.prepend('/');
    static constexpr char kHex[] = "0123456789ABCDEF";
    for (const char c : raw) {
        const auto b = static_cast<unsigned char>(c);
        if (b <= 0x20 || b >= 0x7F) {
            t.path += '%';
            t.path += kHex[b >> 4];
            t.path += kHex[b & 0x0F];
        } else {
            t.path += c;
        }
    }
    t.url = QUrl(scheme + QStringLiteral("://") + address.mid(schemeEnd + 3, pathStart - schemeEnd - 3) +
                 QString::fromLatin1(t.path.left(t.path.indexOf('?') < 0 ? t.path.size() : t.path.indexOf('?'))));
    t.ok = true;
    return t;
}

// CP932 as a table: one UTF-16 unit per valid single byte or byte pair,
// filled from FromCp932 itself so both always agree.
struct Cp932Table {
    static constexpr char16_t kNone = 0xFFFD;
    std::array<char16_t, 256> single{};
    std::array<bool, 256> lead{};
    std::vector<char16_t> pair = std::vector<char16_t>(256 * 256, kNone);

    Cp932Table() {
        // Each byte on its own, "\n" between them (0x0A is itself).
        QByteArray probe;
        for (int b = 0; b < 256; ++b)
            if (b != 0x0A) {
                probe += char(b);
                probe += '\n';
            }
        QStringList units = FromCp932(probe).split(QLatin1Char('\n'));
        int k = 0;
        for (int b = 0; b < 256; ++b) {
            if (b == 0x0A) {
                single[std::size_t(b)] = 0x0A;
                continue;
            }
            const QString unit = units.value(k++);
            single[std::size_t(b)] = unit.size() == 1 ? unit[0].unicode() : kNone;
        }
        // Pairs, for every byte that is not a character on its own. Trail
        // bytes of CP932 lie in 0x40..0x7E and 0x80..0xFC.
        for (int b = 0x80; b < 256; ++b) {
            if (single[std::size_t(b)] != kNone) continue;
            QByteArray pairs;
            QVector<int> trails;
            for (int t = 0x40; t <= 0xFC; ++t) {
                if (t == 0x7F) continue;
                pairs += char(b);
                pairs += char(t);
                pairs += '\n';
                trails.append(t);
            }
            const QStringList decoded = FromCp932(pairs).split(QLatin1Char('\n'));
            for (qsizetype i = 0; i < trails.size(); ++i) {
                const QString unit = decoded.value(i);
                if (unit.size() == 1 && unit[0].unicode() != kNone) {
                    pair[std::size_t(b * 256 + trails[i])] = unit[0].unicode();
                    lead[std::size_t(b)] = true;
                }
            }
        }
    }
};

const Cp932Table& Table() {
    static const Cp932Table table;
    return table;
}

QString HostLine(const Target& t) {
    const bool defaultPort = t.port == (t.tls ? 443 : 80);
    const QString host = t.host.contains(u':') ? QLatin1Char('[') + t.host + QLatin1Char(']') : t.host;
    return defaultPort ? host : host + QLatin1Char(':') + QString::number(t.port);
}

}  // namespace

struct Inet::Impl {
    bool executing = false;
    int timeoutSeconds = 0;

    // The request
    QString headers;
    QByteArray verb;
    QByteArray payload;
    Target target;
    int redirects = 0;
    bool timedOut = false;
    QPointer<QTcpSocket> socket;
    QPointer<QTimer> timer;

    // The response as it arrives
    QByteArray in;             // bytes not yet parsed
    bool headDone = false;
    int status = 0;
    QByteArray location;
    bool chunked = false;
    qint64 remaining = -1;     // body bytes still expected; -1: until the connection closes
    qint64 chunkLeft = -1;     // bytes left in the current chunk; -1: a size line comes next
    bool noBody = false;

    // The body, decoded, and the read position of GetChunk
    QByteArray body;
    qsizetype readPos = 0;
    Coding coding = Coding::Identity;
    bool codingDecided = false;
    QByteArray pending;        // deflate's first bytes, until its kind is known
    z_stream zs{};
    bool zOpen = false;
    bool zBroken = false;

    ~Impl() { CloseInflater(); }

    void CloseInflater() {
        if (zOpen) inflateEnd(&zs);
        zOpen = false;
    }

    void ResetResponse() {
        in.clear();
        headDone = false;
        status = 0;
        location.clear();
        chunked = false;
        remaining = -1;
        chunkLeft = -1;
        noBody = false;
        body.clear();
        readPos = 0;
        coding = Coding::Identity;
        codingDecided = false;
        pending.clear();
        CloseInflater();
        zBroken = false;
    }

    bool OpenInflater(int windowBits) {
        zs = z_stream{};
        zOpen = inflateInit2(&zs, windowBits) == Z_OK;
        if (!zOpen) zBroken = true;
        return zOpen;
    }

    void Inflate(const char* data, qsizetype size) {
        if (zBroken || size <= 0) return;
        zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data));
        zs.avail_in = static_cast<uInt>(size);
        char buffer[32768];
        while (zs.avail_in > 0) {
            zs.next_out = reinterpret_cast<Bytef*>(buffer);
            zs.avail_out = sizeof buffer;
            const int rc = inflate(&zs, Z_NO_FLUSH);
            body.append(buffer, static_cast<qsizetype>(sizeof buffer - zs.avail_out));
            if (rc == Z_STREAM_END) {
                // Another gzip member may follow; anything else ends the body.
                if (zs.avail_in > 0 && inflateReset(&zs) == Z_OK) continue;
                break;
            }
            if (rc == Z_BUF_ERROR && zs.avail_out > 0) break;  // needs more input
            if (rc != Z_OK && rc != Z_BUF_ERROR) {
                zBroken = true;  // what was decoded before the fault stays
                break;
            }
        }
    }

    // Body bytes as they came over the wire (after de-chunking).
    void Feed(const char* data, qsizetype size) {
        if (size <= 0) return;
        switch (coding) {
        case Coding::Identity:
            body.append(data, size);
            return;
        case Coding::Gzip:
            if (!zOpen && !zBroken) OpenInflater(15 + 32);
            Inflate(data, size);
            return;
        case Coding::Deflate:
            if (!zOpen && !zBroken) {
                // "deflate" ought to be a zlib stream, but some servers send
                // raw deflate: the zlib header tells them apart.
                pending.append(data, size);
                if (pending.size() < 2) return;
                const auto b0 = static_cast<unsigned char>(pending[0]);
                const auto b1 = static_cast<unsigned char>(pending[1]);
                const bool zlibHeader = (b0 & 0x0F) == 8 && ((b0 << 8) | b1) % 31 == 0;
                OpenInflater(zlibHeader ? 15 + 32 : -15);
                const QByteArray first = std::exchange(pending, QByteArray());
                Inflate(first.constData(), first.size());
                return;
            }
            Inflate(data, size);
            return;
        }
    }
};

Inet::Inet(QObject* parent) : QObject(parent), d(new Impl) {}

Inet::~Inet() {
    Cancel();
    delete d;
}

QNetworkCookieJar* Inet::SharedCookieJar() {
    // Lives as long as the program; every transfer control and the login
    // browser use it, so the service sees one session.
    static QNetworkCookieJar* jar = new QNetworkCookieJar;
    return jar;
}

void Inet::setRequestTimeout(int seconds) {
    d->timeoutSeconds = seconds > 0 ? seconds : 0;
}

bool Inet::StillExecuting() const {
    return d->executing;
}

void Inet::Execute(const QString& url, const QString& method, const QString& data, const QString& headers) {
    Cancel();
    d->ResetResponse();
    d->headers = headers;
    d->verb = method.isEmpty() ? QByteArrayLiteral("GET") : method.toLatin1().toUpper();
    d->payload = ToCp932(data);
    d->redirects = 0;
    d->timedOut = false;
    d->target = ParseTarget(url);
    if (!d->target.ok) return;  // nothing to connect to: the transfer ends at once, empty
    if (d->timeoutSeconds > 0) {
        d->timer = new QTimer(this);
        d->timer->setSingleShot(true);
        connect(d->timer, &QTimer::timeout, this, [this] {
            d->timedOut = true;
            Finish();
        });
        d->timer->start(d->timeoutSeconds * 1000);
    }
    Send();
}

void Inet::Send() {
    d->executing = true;
    QTcpSocket* socket = nullptr;
    if (d->target.tls) {
        if (!QSslSocket::supportsSsl()) {
            Finish();
            return;
        }
        socket = new QSslSocket(this);
    } else {
        socket = new QTcpSocket(this);
    }
    d->socket = socket;
    connect(socket, &QTcpSocket::readyRead, this, [this, socket] {
        if (socket == d->socket) Received(socket->readAll());
    });
    connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
        if (socket != d->socket) return;
        Received(socket->readAll());
        if (d->socket == socket) Finish();  // the body ran to the end of the connection
    });
    connect(socket, &QTcpSocket::errorOccurred, this, [this, socket](QAbstractSocket::SocketError) {
        if (socket != d->socket) return;
        // Refused, unknown host, reset: the transfer ends with what has arrived.
        Received(socket->readAll());
        if (d->socket == socket) Finish();
    });
    auto send = [this, socket] {
        if (socket == d->socket) socket->write(RequestHead() + d->payload);
    };
    if (d->target.tls) {
        auto* ssl = static_cast<QSslSocket*>(socket);
        connect(ssl, &QSslSocket::encrypted, this, send);
        ssl->connectToHostEncrypted(d->target.host, d->target.port);
    } else {
        connect(socket, &QTcpSocket::connected, this, send);
        socket->connectToHost(d->target.host, d->target.port);
    }
}

QByteArray Inet::RequestHead() const {
    // The caller's lines go out as written and in their order; the cookie line
    // of the shared jar follows them, then what a body needs.
    QByteArray head = d->verb + ' ' + d->target.path + " HTTP/1.1\r\n";
    bool hasHost = false;
    bool hasLength = false;
    for (const HeaderLine& line : HeaderLines(d->headers)) {
        hasHost = hasHost || line.name.compare("Host", Qt::CaseInsensitive) == 0;
        hasLength = hasLength || line.name.compare("Content-Length", Qt::CaseInsensitive) == 0;
        head += line.name + ": " + line.value + "\r\n";
    }
    if (!hasHost) head += "Host: " + HostLine(d->target).toLatin1() + "\r\n";
    const QList<QNetworkCookie> cookies = SharedCookieJar()->cookiesForUrl(d->target.url);
    if (!cookies.isEmpty()) {
        QByteArray cookie;
        for (const QNetworkCookie& c : cookies) {
            if (!cookie.isEmpty()) cookie += "; ";
            cookie += c.toRawForm(QNetworkCookie::NameAndValueOnly);
        }
        head += "Cookie: " + cookie + "\r\n";
    }
    if (!hasLength && (!d->payload.isEmpty() || d->verb == "POST"))
        head += "Content-Length: " + QByteArray::number(d->payload.size()) + "\r\n";
    head += "\r\n";
    return head;
}

void Inet::Received(const QByteArray& bytes) {
    d->in += bytes;
    while (d->socket) {
        if (!d->headDone) {
            const qsizetype end = d->in.indexOf("\r\n\r\n");
            if (end < 0) {
                if (d->in.size() > kMaxHeadBytes) Finish();
                return;
            }
            const QByteArray head = d->in.left(end);
            d->in.remove(0, end + 4);
            if (!ReadHead(head)) continue;  // an interim 1xx answer: the real one follows
            if (d->noBody) {
                Finish();
                return;
            }
        }
        if (!ReadBody()) return;
        Finish();
        return;
    }
}

bool Inet::ReadHead(const QByteArray& head) {
    const QList<QByteArray> lines = head.split('\n');
    const QList<QByteArray> statusLine = lines.value(0).trimmed().split(' ');
    d->status = statusLine.value(1).toInt();
    if (d->status >= 100 && d->status < 200) return false;
    d->headDone = true;
    QByteArray coding;
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QByteArray line = lines[i].trimmed();
        const qsizetype colon = line.indexOf(':');
        if (colon <= 0) continue;
        const QByteArray name = line.left(colon).trimmed().toLower();
        const QByteArray value = line.mid(colon + 1).trimmed();
        if (name == "content-length") {
            bool ok = false;
            const qint64 n = value.toLongLong(&ok);
            if (ok && n >= 0 && !d->chunked) d->remaining = n;
        } else if (name == "transfer-encoding") {
            if (value.toLower().contains("chunked")) {
                d->chunked = true;
                d->remaining = -1;
            }
        } else if (name == "content-encoding") {
            coding = value;
        } else if (name == "location") {
            d->location = value;
        } else if (name == "set-cookie") {
            SharedCookieJar()->setCookiesFromUrl(QNetworkCookie::parseCookies(value), d->target.url);
        }
    }
    d->coding = CodingOf(coding);
    d->noBody = d->verb == "HEAD" || d->status == 204 || d->status == 304 || (!d->chunked && d->remaining == 0);
    return true;
}

bool Inet::ReadBody() {
    if (!d->chunked) {
        if (d->remaining < 0) {
            d->Feed(d->in.constData(), d->in.size());
            d->in.clear();
            return false;  // up to the end of the connection
        }
        const qsizetype n = std::min<qint64>(d->remaining, d->in.size());
        d->Feed(d->in.constData(), n);
        d->in.remove(0, n);
        d->remaining -= n;
        return d->remaining == 0;
    }
    for (;;) {
        if (d->chunkLeft < 0) {
            const qsizetype eol = d->in.indexOf("\r\n");
            if (eol < 0) return false;
            QByteArray sizeLine = d->in.left(eol);
            d->in.remove(0, eol + 2);
            if (const qsizetype semi = sizeLine.indexOf(';'); semi >= 0) sizeLine.truncate(semi);
            bool ok = false;
            const qint64 size = sizeLine.trimmed().toLongLong(&ok, 16);
            if (!ok || size < 0) return true;  // broken framing: keep what came
            if (size == 0) return true;        // the last chunk; trailers are not needed
            d->chunkLeft = size;
        }
        const qsizetype n = std::min<qint64>(d->chunkLeft, d->in.size());
        d->Feed(d->in.constData(), n);
        d->in.remove(0, n);
        d->chunkLeft -= n;
        if (d->chunkLeft > 0) return false;
        // The CR LF after the chunk's data.
        if (d->in.size() < 2) {
            d->chunkLeft = 0;
            return false;
        }
        d->in.remove(0, 2);
        d->chunkLeft = -1;
    }
}

void Inet::Finish() {
    if (QTcpSocket* socket = d->socket) {
        d->socket = nullptr;
        socket->disconnect(this);
        socket->abort();
        socket->deleteLater();
    }
    // A redirect is followed with the same header block; the "Host:" line is
    // written for the new address when it leads elsewhere.
    if (d->executing && !d->timedOut && d->headDone && d->status >= 300 && d->status < 400 && d->status != 304 &&
        !d->location.isEmpty() && d->redirects < kMaxRedirects) {
        const QUrl next = d->target.url.resolved(QUrl::fromEncoded(d->location, QUrl::TolerantMode));
        const Target target = ParseTarget(next.toString(QUrl::FullyEncoded));
        if (target.ok) {
            ++d->redirects;
            const QString oldHost = HostLine(d->target);
            const QString newHost = HostLine(target);
            if (oldHost != newHost) {
                QStringList lines = d->headers.split(QStringLiteral("\r\n"));
                for (QString& line : lines)
                    if (line.section(QLatin1Char(':'), 0, 0).trimmed().compare(QLatin1String("Host"), Qt::CaseInsensitive) == 0)
                        line = QStringLiteral("Host: ") + newHost;
                d->headers = lines.join(QStringLiteral("\r\n"));
            }
            // 303, and 301/302 as browsers treat them, turn a POST into a GET.
            if (d->status != 307 && d->status != 308) {
                d->verb = QByteArrayLiteral("GET");
                d->payload.clear();
            }
            d->target = target;
            d->ResetResponse();
            Send();
            return;
        }
    }
    d->executing = false;
    if (d->timer) {
        d->timer->stop();
        d->timer->deleteLater();
        d->timer = nullptr;
    }
}

QString Inet::GetChunk(int size) {
    if (size <= 0 || d->readPos >= d->body.size()) return QString();
    const qsizetype n = std::min<qsizetype>(size, d->body.size() - d->readPos);
    const QString text = DecodeText(QByteArrayView(d->body.constData() + d->readPos, n));
    d->readPos += n;
    return text;
}

QString Inet::DecodeText(QByteArrayView bytes) {
    const Cp932Table& table = Table();
    QString out(bytes.size(), Qt::Uninitialized);
    auto* dst = reinterpret_cast<char16_t*>(out.data());
    qsizetype n = 0;
    const auto* src = reinterpret_cast<const unsigned char*>(bytes.data());
    const qsizetype size = bytes.size();
    for (qsizetype i = 0; i < size; ++i) {
        const unsigned char b = src[i];
        const char16_t one = table.single[b];
        if (one != Cp932Table::kNone) {
            dst[n++] = one;
        } else if (table.lead[b] && i + 1 < size && table.pair[std::size_t(b * 256 + src[i + 1])] != Cp932Table::kNone) {
            dst[n++] = table.pair[std::size_t(b * 256 + src[i + 1])];
            ++i;
        } else {
            dst[n++] = Cp932Table::kNone;  // one byte replaced, as FromCp932 does
        }
    }
    out.truncate(n);
    return out;
}

void Inet::Cancel() {
    if (QTcpSocket* socket = d->socket) {
        d->socket = nullptr;
        socket->disconnect(this);
        socket->abort();
        socket->deleteLater();
    }
    if (d->timer) {
        d->timer->stop();
        d->timer->deleteLater();
        d->timer = nullptr;
    }
    d->executing = false;
}

}  // namespace platform
