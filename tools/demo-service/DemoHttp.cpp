#include "DemoHttp.h"

#include <QLocale>

#include <zlib.h>

namespace demo {
namespace {

bool IsToken(QByteArrayView s) {
    if (s.isEmpty()) return false;
    for (char c : s) {
        const unsigned char u = static_cast<unsigned char>(c);
        if (u <= 32 || u >= 127 || c == ':' || c == '(' || c == ')' || c == ',' || c == ';' || c == '"' ||
            c == '/' || c == '[' || c == ']' || c == '?' || c == '=' || c == '{' || c == '}' || c == '\\')
            return false;
    }
    return true;
}

bool ParseCount(QByteArrayView s, qint64* out) {
    if (s.isEmpty() || s.size() > 18) return false;
    qint64 n = 0;
    for (char c : s) {
        if (c < '0' || c > '9') return false;
        n = n * 10 + (c - '0');
    }
    *out = n;
    return true;
}

}  // namespace

QByteArray HttpRequest::header(QByteArrayView name) const {
    for (const auto& h : headers)
        if (h.first.compare(name, Qt::CaseInsensitive) == 0) return h.second;
    return {};
}

QByteArray HttpRequest::headerList(QByteArrayView name) const {
    QByteArray out;
    for (const auto& h : headers) {
        if (h.first.compare(name, Qt::CaseInsensitive) != 0) continue;
        if (!out.isEmpty()) out += ", ";
        out += h.second;
    }
    return out;
}

bool HttpRequest::keepAlive() const {
    const QByteArray connection = headerList("Connection").toLower();
    const auto has = [&](QByteArrayView word) {
        for (const QByteArray& part : connection.split(','))
            if (part.trimmed() == word) return true;
        return false;
    };
    if (version == "HTTP/1.0") return has("keep-alive");
    return !has("close");
}

FrameResult TakeRequest(QByteArray& buffer, HttpRequest* out) {
    // Browsers may send stray CR LF between requests; skip them.
    qsizetype lead = 0;
    while (lead < buffer.size() && (buffer[lead] == '\r' || buffer[lead] == '\n')) ++lead;
    if (lead) buffer.remove(0, lead);

    qsizetype headEnd = buffer.indexOf("\r\n\r\n");
    qsizetype sepLen = 4;
    const qsizetype lfOnly = buffer.indexOf("\n\n");
    if (lfOnly >= 0 && (headEnd < 0 || lfOnly < headEnd)) {
        headEnd = lfOnly;
        sepLen = 2;
    }
    if (headEnd < 0) return buffer.size() > kMaxHeadBytes ? FrameResult::HeadTooLarge : FrameResult::Incomplete;
    if (headEnd > kMaxHeadBytes) return FrameResult::HeadTooLarge;

    HttpRequest r;
    QByteArray head = buffer.left(headEnd);
    head.replace("\r\n", "\n");
    const QList<QByteArray> lines = head.split('\n');
    const QList<QByteArray> parts = lines.value(0).split(' ');
    if (parts.size() != 3 || !IsToken(parts[0]) || parts[1].isEmpty() || !parts[2].startsWith("HTTP/1."))
        return FrameResult::Bad;
    r.method = parts[0];
    r.target = parts[1];
    r.version = parts[2];
    for (char c : r.target)
        if (static_cast<unsigned char>(c) < 33 || c == 127) return FrameResult::Bad;
    const qsizetype q = r.target.indexOf('?');
    r.path = q < 0 ? r.target : r.target.left(q);
    r.query = q < 0 ? QByteArray() : r.target.mid(q + 1);
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QByteArray& line = lines[i];
        const qsizetype colon = line.indexOf(':');
        if (colon <= 0 || !IsToken(QByteArrayView(line).first(colon))) return FrameResult::Bad;
        r.headers.append({line.left(colon), line.mid(colon + 1).trimmed()});
    }
    r.head = head;

    if (!r.header("Transfer-Encoding").isEmpty()) return FrameResult::Unsupported;
    qint64 length = 0;
    const QByteArray lengthText = r.header("Content-Length");
    if (!lengthText.isEmpty() && !ParseCount(lengthText, &length)) return FrameResult::Bad;
    if (length > kMaxBodyBytes) return FrameResult::BodyTooLarge;
    const qsizetype total = headEnd + sepLen + length;
    if (buffer.size() < total) return FrameResult::Incomplete;
    r.body = buffer.mid(headEnd + sepLen, length);
    buffer.remove(0, total);
    *out = std::move(r);
    return FrameResult::Complete;
}

ByteRange ParseRange(QByteArrayView header, qint64 size) {
    ByteRange range;
    QByteArray text = header.toByteArray().trimmed();
    if (!text.startsWith("bytes=")) return range;
    text = text.mid(6).trimmed();
    if (text.contains(',')) return range;
    const qsizetype dash = text.indexOf('-');
    if (dash < 0) return range;
    const QByteArray a = text.left(dash).trimmed();
    const QByteArray b = text.mid(dash + 1).trimmed();
    qint64 first = 0, last = 0;
    if (a.isEmpty()) {
        qint64 suffix = 0;
        if (!ParseCount(b, &suffix)) return range;
        if (suffix == 0 || size == 0) {
            range.kind = ByteRange::Unsatisfiable;
            return range;
        }
        first = std::max<qint64>(0, size - suffix);
        last = size - 1;
    } else {
        if (!ParseCount(a, &first)) return range;
        if (b.isEmpty()) {
            last = size - 1;
        } else {
            if (!ParseCount(b, &last) || last < first) return range;
            last = std::min(last, size - 1);
        }
        if (first >= size) {
            range.kind = ByteRange::Unsatisfiable;
            return range;
        }
    }
    range.kind = ByteRange::Satisfiable;
    range.first = first;
    range.last = last;
    return range;
}

ContentCoding ChooseCoding(QByteArrayView acceptEncoding) {
    bool gzip = false, deflate = false;
    for (const QByteArray& item : acceptEncoding.toByteArray().toLower().split(',')) {
        const QList<QByteArray> params = item.split(';');
        const QByteArray name = params.value(0).trimmed();
        bool refused = false;
        for (qsizetype i = 1; i < params.size(); ++i) {
            const QByteArray p = params[i].trimmed();
            if (p.startsWith("q=")) {
                bool ok = false;
                const double q = p.mid(2).toDouble(&ok);
                refused = ok && q <= 0.0;
            }
        }
        if (refused) continue;
        if (name == "gzip" || name == "x-gzip") gzip = true;
        else if (name == "deflate") deflate = true;
    }
    if (gzip) return ContentCoding::Gzip;
    if (deflate) return ContentCoding::Deflate;
    return ContentCoding::Identity;
}

QByteArray Compress(QByteArrayView data, ContentCoding coding) {
    if (coding == ContentCoding::Identity) return data.toByteArray();
    z_stream z{};
    const int windowBits = coding == ContentCoding::Gzip ? 15 + 16 : 15;
    if (deflateInit2(&z, Z_DEFAULT_COMPRESSION, Z_DEFLATED, windowBits, 8, Z_DEFAULT_STRATEGY) != Z_OK) return {};
    QByteArray out;
    out.resize(qsizetype(deflateBound(&z, uLong(data.size()))) + 32);
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    z.avail_in = uInt(data.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = uInt(out.size());
    const int rc = deflate(&z, Z_FINISH);
    out.resize(qsizetype(z.total_out));
    deflateEnd(&z);
    return rc == Z_STREAM_END ? out : QByteArray();
}

QByteArray CodingName(ContentCoding coding) {
    switch (coding) {
    case ContentCoding::Gzip: return "gzip";
    case ContentCoding::Deflate: return "deflate";
    default: return {};
    }
}

QByteArray CookieValue(const HttpRequest& request, QByteArrayView name) {
    for (const auto& h : request.headers) {
        if (h.first.compare("Cookie", Qt::CaseInsensitive) != 0) continue;
        for (const QByteArray& pair : h.second.split(';')) {
            const QByteArray p = pair.trimmed();
            const qsizetype eq = p.indexOf('=');
            if (eq > 0 && QByteArrayView(p).first(eq) == name) return p.mid(eq + 1);
        }
    }
    return {};
}

QList<QPair<QByteArray, QByteArray>> SplitForm(QByteArrayView body) {
    QList<QPair<QByteArray, QByteArray>> out;
    for (const QByteArray& part : body.toByteArray().split('&')) {
        if (part.isEmpty()) continue;
        const qsizetype eq = part.indexOf('=');
        out.append({eq < 0 ? part : part.left(eq), eq < 0 ? QByteArray() : part.mid(eq + 1)});
    }
    return out;
}

QByteArray HttpDate(const QDateTime& when) {
    return QLocale::c().toString(when.toUTC(), QStringLiteral("ddd, dd MMM yyyy hh:mm:ss 'GMT'")).toLatin1();
}

}  // namespace demo
