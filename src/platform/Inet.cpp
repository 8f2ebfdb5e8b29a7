#include "platform/Inet.h"

#include "platform/Cp932.h"
#include "platform/HttpReader.h"
#include "platform/HttpRequestHead.h"

#include <QNetworkCookie>
#include <QNetworkCookieJar>
#include <QPointer>
#include <QSslSocket>
#include <QTcpSocket>
#include <QTimer>

#include <memory>

// HTTP/1.1 is spoken here over a plain socket rather than through
// QNetworkAccessManager: the manager sends the header lines as given, but it
// rewrites the request target (QUrl turns "%7E" into "~" and "%41" into "A",
// and escapes "#", "^" and "\"), and the service must see the search text's
// bytes exactly as the encoder made them.

namespace platform {

namespace {

constexpr int kMaxRedirects = 10;
// The socket is read in pieces of this size, so a peer that floods the
// connection never makes one large read.
constexpr qint64 kReadPiece = 64 * 1024;

}  // namespace

struct Inet::Impl {
    bool executing = false;
    int timeoutSeconds = 0;
    quint64 requestSerial = 0;

    // The request
    QString headers;
    QByteArray verb;
    QByteArray payload;
    RequestTarget asked;   // where the caller sent the request
    RequestTarget target;  // where it goes now (after redirects)
    int redirects = 0;
    bool timedOut = false;
    QPointer<QTcpSocket> socket;
    QPointer<QTimer> timer;

    // The response, and the read position of GetChunk in its body
    std::unique_ptr<HttpReader> reader = std::make_unique<HttpReader>();
    bool headTaken = false;
    QByteArray location;
    qsizetype readPos = 0;

    void ResetResponse() {
        reader = std::make_unique<HttpReader>(verb == "HEAD");
        headTaken = false;
        location.clear();
        readPos = 0;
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

quint64 Inet::RequestSerial() const {
    return d->requestSerial;
}

void Inet::Execute(const QString& url, const QString& method, const QString& data, const QString& headers) {
    Cancel();
    ++d->requestSerial;
    d->headers = headers;
    d->verb = method.isEmpty() ? QByteArrayLiteral("GET") : method.toLatin1().toUpper();
    d->payload = ToCp932(data);
    d->redirects = 0;
    d->timedOut = false;
    d->ResetResponse();
    d->asked = d->target = ParseRequestTarget(url);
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
        if (socket == d->socket) Pull();
    });
    // The connection ended, was refused or reset: the transfer ends with what
    // has arrived.
    auto ended = [this, socket] {
        if (socket != d->socket) return;
        Pull();
        if (d->socket != socket) return;
        d->reader->Close();
        Finish();
    };
    connect(socket, &QTcpSocket::disconnected, this, ended);
    connect(socket, &QTcpSocket::errorOccurred, this, ended);
    auto send = [this, socket] {
        if (socket != d->socket) return;
        RequestHeadParts head;
        head.method = d->verb;
        head.target = d->target.path;
        head.host = HostLine(d->target);
        head.headers = d->headers;
        for (const QNetworkCookie& c : SharedCookieJar()->cookiesForUrl(d->target.url))
            head.cookies.append({c.name(), c.value()});
        head.payloadSize = d->payload.size();
        socket->write(WriteRequestHead(head) + d->payload);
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

void Inet::Pull() {
    while (QTcpSocket* socket = d->socket) {
        const QByteArray bytes = socket->read(kReadPiece);
        if (bytes.isEmpty()) return;
        const HttpReader::State state = d->reader->Feed(bytes);
        TakeHead();
        if (state != HttpReader::State::NeedMore) {
            Finish();
            return;
        }
    }
}

void Inet::TakeHead() {
    if (d->headTaken || !d->reader->headDone()) return;
    d->headTaken = true;
    for (const auto& [name, value] : d->reader->headers()) {
        if (name.compare("location", Qt::CaseInsensitive) == 0)
            d->location = value;
        else if (name.compare("set-cookie", Qt::CaseInsensitive) == 0)
            SharedCookieJar()->setCookiesFromUrl(QNetworkCookie::parseCookies(value), d->target.url);
    }
}

void Inet::Finish() {
    TakeHead();
    DropSocket();
    // A redirect to the service's own host is followed with the same header
    // block (its "Host:" line still names that host). Any other redirect is
    // not followed: the transfer ends with the redirect's own answer, which
    // the callers read like any other page without their markers.
    const int status = d->reader->status();
    if (d->executing && !d->timedOut && d->reader->headDone() && status >= 300 && status < 400 && status != 304 &&
        !d->location.isEmpty() && d->redirects < kMaxRedirects) {
        const QUrl next = d->target.url.resolved(QUrl::fromEncoded(d->location, QUrl::TolerantMode));
        const RequestTarget target = ParseRequestTarget(next.toString(QUrl::FullyEncoded));
        if (target.ok && SameService(d->asked, target)) {
            ++d->redirects;
            // 303, and 301/302 as browsers treat them, turn a POST into a GET.
            if (status != 307 && status != 308) {
                d->verb = QByteArrayLiteral("GET");
                d->payload.clear();
            }
            d->target = target;
            d->ResetResponse();
            Send();
            return;
        }
    }
    EndTransfer();
}

QString Inet::GetChunk(int size) {
    const QByteArray& body = d->reader->body();
    if (size <= 0 || d->readPos >= body.size()) return QString();
    const qsizetype n = std::min<qsizetype>(size, body.size() - d->readPos);
    const QString text = FromCp932Fast(QByteArrayView(body.constData() + d->readPos, n));
    d->readPos += n;
    return text;
}

void Inet::Cancel() {
    DropSocket();
    EndTransfer();
}

void Inet::DropSocket() {
    if (QTcpSocket* socket = d->socket) {
        d->socket = nullptr;
        socket->disconnect(this);
        socket->abort();
        socket->deleteLater();
    }
}

void Inet::EndTransfer() {
    if (d->timer) {
        d->timer->stop();
        d->timer->deleteLater();
        d->timer = nullptr;
    }
    d->executing = false;
}

}  // namespace platform
