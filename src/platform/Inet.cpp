#include "platform/Inet.h"

#include "platform/Cp932.h"

#include <QNetworkAccessManager>
#include <QNetworkCookieJar>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QUrl>

#include <zlib.h>

namespace platform {

namespace {

constexpr int kMaxRedirects = 10;

enum class Coding { Unknown, Identity, Gzip, Deflate };

Coding CodingOf(QByteArray header) {
    header = header.trimmed().toLower();
    if (header == "gzip" || header == "x-gzip") return Coding::Gzip;
    if (header == "deflate") return Coding::Deflate;
    return Coding::Identity;
}

// The header block's lines as (name, value) pairs, in order.
QList<QPair<QByteArray, QByteArray>> HeaderLines(const QString& block) {
    QList<QPair<QByteArray, QByteArray>> lines;
    const QByteArray bytes = block.toLatin1();
    for (const QByteArray& raw : bytes.split('\n')) {
        const QByteArray line = raw.endsWith('\r') ? raw.chopped(1) : raw;
        const qsizetype colon = line.indexOf(':');
        if (colon <= 0) continue;
        lines.append({line.left(colon).trimmed(), line.mid(colon + 1).trimmed()});
    }
    return lines;
}

bool IsHex(char c) {
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f');
}

// The address as it goes on the request line. It arrives already encoded by
// the caller and keeps its escapes. A "#" would cut the rest off as a
// fragment and a "%" without two hex digits would make QUrl re-escape every
// "%" of the address, so those two are escaped here: the server reads the
// same text either way.
QUrl RequestUrl(const QString& address) {
    const QByteArray in = address.toUtf8();
    QByteArray out;
    out.reserve(in.size() + 16);
    for (qsizetype i = 0; i < in.size(); ++i) {
        const char c = in[i];
        if (c == '#')
            out += "%23";
        else if (c == '%' && !(i + 2 < in.size() && IsHex(in[i + 1]) && IsHex(in[i + 2])))
            out += "%25";
        else
            out += c;
    }
    return QUrl::fromEncoded(out, QUrl::TolerantMode);
}

}  // namespace

struct Inet::Impl {
    QNetworkAccessManager* manager = nullptr;
    QPointer<QNetworkReply> reply;
    bool executing = false;
    int timeoutSeconds = 0;
    QString headers;
    QByteArray verb;
    QByteArray payload;
    int redirects = 0;

    QByteArray body;      // the body as far as it has arrived, decoded
    qsizetype readPos = 0;

    // Content decoding
    Coding coding = Coding::Unknown;
    QByteArray pending;   // compressed bytes not yet fed (deflate's first bytes)
    z_stream zs{};
    bool zOpen = false;
    bool zBroken = false;

    ~Impl() { CloseInflater(); }

    void CloseInflater() {
        if (zOpen) inflateEnd(&zs);
        zOpen = false;
    }

    void ResetBody() {
        body.clear();
        readPos = 0;
        coding = Coding::Unknown;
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

    void Inflate(const QByteArray& data) {
        if (zBroken || data.isEmpty()) return;
        zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.constData()));
        zs.avail_in = static_cast<uInt>(data.size());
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
                // A broken stream keeps what was decoded before the fault.
                zBroken = true;
                break;
            }
        }
    }

    void Feed(const QByteArray& data) {
        switch (coding) {
        case Coding::Unknown:
        case Coding::Identity:
            body.append(data);
            return;
        case Coding::Gzip:
            if (!zOpen && !zBroken) OpenInflater(15 + 32);
            Inflate(data);
            return;
        case Coding::Deflate:
            if (!zOpen && !zBroken) {
                // "deflate" is meant to be a zlib stream, but some servers send
                // raw deflate: the zlib header tells them apart.
                pending.append(data);
                if (pending.size() < 2) return;
                const auto b0 = static_cast<unsigned char>(pending[0]);
                const auto b1 = static_cast<unsigned char>(pending[1]);
                const bool zlibHeader = (b0 & 0x0F) == 8 && ((b0 << 8) | b1) % 31 == 0;
                OpenInflater(zlibHeader ? 15 + 32 : -15);
                const QByteArray first = pending;
                pending.clear();
                Inflate(first);
                return;
            }
            Inflate(data);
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
    d->ResetBody();
    d->headers = headers;
    d->redirects = 0;
    if (!d->manager) {
        d->manager = new QNetworkAccessManager(this);
        d->manager->setCookieJar(SharedCookieJar());
        SharedCookieJar()->setParent(nullptr);  // shared: no manager owns it
        d->manager->setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
    }
    Send(RequestUrl(url), method.isEmpty() ? QByteArrayLiteral("GET") : method.toLatin1(), ToCp932(data));
}

void Inet::Send(const QUrl& url, const QByteArray& verb, const QByteArray& payload) {
    d->verb = verb;
    d->payload = payload;
    QNetworkRequest request(url);
    // The block goes out as written, in its order. Qt adds its own Host,
    // Accept-Encoding, User-Agent, Accept-Language and Connection lines only
    // when the request has none, and decompresses only what it asked for.
    for (const auto& [name, value] : HeaderLines(d->headers)) request.setRawHeader(name, value);
    request.setAttribute(QNetworkRequest::Http2AllowedAttribute, false);
    if (d->timeoutSeconds > 0) request.setTransferTimeout(d->timeoutSeconds * 1000);

    d->executing = true;
    // get() sends no body and no Content-Length line; a custom GET would add one.
    QNetworkReply* reply = verb == "GET"    ? d->manager->get(request)
                           : verb == "POST" ? d->manager->post(request, payload)
                                            : d->manager->sendCustomRequest(request, verb, payload);
    d->reply = reply;
    connect(reply, &QNetworkReply::metaDataChanged, this, [this, reply] {
        if (reply != d->reply) return;
        d->coding = CodingOf(reply->rawHeader("Content-Encoding"));
    });
    connect(reply, &QNetworkReply::readyRead, this, [this, reply] {
        if (reply != d->reply) return;
        if (d->coding == Coding::Unknown) d->coding = CodingOf(reply->rawHeader("Content-Encoding"));
        d->Feed(reply->readAll());
    });
    connect(reply, &QNetworkReply::finished, this, [this, reply] { Finished(reply); });
}

void Inet::Finished(QNetworkReply* reply) {
    if (reply != d->reply) {
        reply->deleteLater();
        return;
    }
    if (d->coding == Coding::Unknown) d->coding = CodingOf(reply->rawHeader("Content-Encoding"));
    d->Feed(reply->readAll());

    // A redirect is followed with the same header block; the "Host:" line is
    // written for the new address when it leads elsewhere.
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    const QUrl location = reply->attribute(QNetworkRequest::RedirectionTargetAttribute).toUrl();
    const QUrl from = reply->url();
    d->reply = nullptr;
    reply->deleteLater();
    if (status >= 300 && status < 400 && location.isValid() && d->redirects < kMaxRedirects) {
        ++d->redirects;
        const QUrl target = from.resolved(location);
        if (target.scheme() == QLatin1String("http") || target.scheme() == QLatin1String("https")) {
            d->ResetBody();
            QString block;
            for (const auto& [name, value] : HeaderLines(d->headers)) {
                if (!block.isEmpty()) block += QStringLiteral("\r\n");
                if (name.compare("Host", Qt::CaseInsensitive) == 0) {
                    const QString host = target.port() > 0
                                             ? target.host() + QLatin1Char(':') + QString::number(target.port())
                                             : target.host();
                    block += QString::fromLatin1(name) + QStringLiteral(": ") + host;
                } else {
                    block += QString::fromLatin1(name) + QStringLiteral(": ") + QString::fromLatin1(value);
                }
            }
            d->headers = block;
            // 303 and the classic 301/302 behaviour turn a POST into a GET.
            const bool keepVerb = status == 307 || status == 308;
            Send(target, keepVerb ? d->verb : QByteArrayLiteral("GET"), keepVerb ? d->payload : QByteArray());
            return;
        }
    }
    d->executing = false;
}

QString Inet::GetChunk(int size) {
    if (size <= 0 || d->readPos >= d->body.size()) return QString();
    const qsizetype n = std::min<qsizetype>(size, d->body.size() - d->readPos);
    const QString text = FromCp932(QByteArrayView(d->body.constData() + d->readPos, n));
    d->readPos += n;
    return text;
}

void Inet::Cancel() {
    if (QNetworkReply* reply = d->reply) {
        d->reply = nullptr;
        reply->disconnect(this);
        reply->abort();
        reply->deleteLater();
    }
    d->executing = false;
}

}  // namespace platform
