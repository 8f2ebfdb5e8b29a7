#include "remote/RequestFraming.h"

#include "platform/Cp932.h"

#include <algorithm>

namespace remote {
namespace {

constexpr QByteArrayView kHeaderEnd("\r\n\r\n");
constexpr QByteArrayView kCrLf("\r\n");
constexpr QByteArrayView kLengthName("content-length:");

char LowerAscii(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

// Index of `lowerNeedle` in `text` from `from` on, with the ASCII letters of
// `text` taken in lower case, or -1.
qsizetype IndexOfLower(QByteArrayView text, QByteArrayView lowerNeedle, qsizetype from) {
    const qsizetype last = text.size() - lowerNeedle.size();
    for (qsizetype i = from; i <= last; ++i) {
        qsizetype k = 0;
        while (k < lowerNeedle.size() && LowerAscii(text[i + k]) == lowerNeedle[k]) ++k;
        if (k == lowerNeedle.size()) return i;
    }
    return -1;
}

bool StartsWithLower(QByteArrayView text, QByteArrayView lowerWord) {
    if (text.size() < lowerWord.size()) return false;
    for (qsizetype i = 0; i < lowerWord.size(); ++i)
        if (LowerAscii(text[i]) != lowerWord[i]) return false;
    return true;
}

// Only spaces, as the old trimming removed.
QString TrimSpaces(const QString& text) {
    qsizetype begin = 0, end = text.size();
    while (begin < end && text[begin] == QLatin1Char(' ')) ++begin;
    while (end > begin && text[end - 1] == QLatin1Char(' ')) --end;
    return text.mid(begin, end - begin);
}

bool IsBlank(QChar c) {
    return c == QLatin1Char(' ') || c == QLatin1Char('\t');
}

// The request target: after the method word and its blanks, up to the next
// space or the end of the request line.
QString TargetAfter(const QString& text, qsizetype methodLength) {
    qsizetype begin = methodLength;
    while (begin < text.size() && IsBlank(text[begin])) ++begin;
    qsizetype end = begin;
    while (end < text.size() && text[end] != QLatin1Char(' ') && text[end] != QLatin1Char('\r') &&
           text[end] != QLatin1Char('\n'))
        ++end;
    QString target = text.mid(begin, end - begin);
    while (!target.isEmpty() && IsBlank(target.back())) target.chop(1);
    return target;
}

// Blanks around a header value removed.
QByteArrayView TrimBlanks(QByteArrayView value) {
    while (!value.isEmpty() && (value.front() == ' ' || value.front() == '\t')) value = value.sliced(1);
    while (!value.isEmpty() && (value.back() == ' ' || value.back() == '\t')) value.chop(1);
    return value;
}

// The Host and Origin lines of a request head (the request line excluded),
// in one pass over its lines.
void ReadSenderLines(QByteArrayView head, FramedRequest& request) {
    qsizetype end = head.indexOf(kCrLf);  // of the request line
    while (end >= 0) {
        const qsizetype begin = end + kCrLf.size();
        end = head.indexOf(kCrLf, begin);
        const QByteArrayView line = head.sliced(begin, (end < 0 ? head.size() : end) - begin);
        if (const qsizetype colon = line.indexOf(':'); colon > 0) {
            const QByteArrayView name = line.first(colon);
            const QByteArrayView value = TrimBlanks(line.sliced(colon + 1));
            if (name.size() == 4 && StartsWithLower(name, "host"))
                request.hosts.append(value.toByteArray());
            else if (name.size() == 6 && StartsWithLower(name, "origin"))
                request.origins.append(value.toByteArray());
        }
    }
}

}  // namespace

qint64 ReadLength(QByteArrayView afterName) {
    // Saturating: no request can be this long, and a longer number must not wrap.
    constexpr qint64 kCap = qint64(1) << 50;
    qsizetype i = 0;
    while (i < afterName.size() && (afterName[i] == ' ' || afterName[i] == '\t')) ++i;
    qint64 value = 0;
    for (; i < afterName.size() && afterName[i] >= '0' && afterName[i] <= '9'; ++i) {
        value = value * 10 + (afterName[i] - '0');
        if (value > kCap) value = kCap;
    }
    return value;
}

QString ApplyPathRule(const QString& path) {
    if (path.contains(QStringLiteral("karaoke.asp"))) return path;
    return QStringLiteral("/karaoke.asp");
}

bool IsServedPath(const QString& path) {
    const QString lower = path.toLower();
    const QString last3 = lower.right(3);
    if (last3 == QLatin1String("asp") || last3 == QLatin1String("htm")) return true;
    if (!path.right(4).contains(QLatin1Char('.'))) return true;
    const qsizetype asp = lower.indexOf(QLatin1String(".asp"));
    return asp >= 0 && path.indexOf(QLatin1Char('?')) == asp + 4;
}

FrameStatus FrameRequest(QByteArrayView received, FramedRequest* out) {
    FrameScan scan;
    return FrameRequest(received, out, scan);
}

FrameStatus FrameRequest(QByteArrayView received, FramedRequest* out, FrameScan& scan) {
    if (received.size() > kMaxRequestBytes) return FrameStatus::TooLarge;
    // A text that did not grow from the one scanned is new.
    if (received.size() < scan.scanned) scan = FrameScan();
    scan.scanned = received.size();
    // A match can begin this far before the end and still be unfinished.
    const auto resumeAt = [&](QByteArrayView needle) {
        return std::max<qsizetype>(0, received.size() - needle.size() + 1);
    };

    if (scan.headerEnd < 0) {
        scan.headerEnd = received.indexOf(kHeaderEnd, scan.headerEndFrom);
        if (scan.headerEnd < 0) scan.headerEndFrom = resumeAt(kHeaderEnd);
    }
    const qsizetype headerEnd = scan.headerEnd;
    const QByteArrayView body = headerEnd >= 0 ? received.sliced(headerEnd + kHeaderEnd.size()) : QByteArrayView();

    if (scan.lengthName < 0) {
        scan.lengthName = IndexOfLower(received, kLengthName, scan.lengthNameFrom);
        if (scan.lengthName < 0) scan.lengthNameFrom = resumeAt(kLengthName);
    }
    qint64 length = 0;
    if (scan.lengthName >= 0) {
        if (scan.length < 0) {
            const qsizetype value = scan.lengthName + kLengthName.size();
            const qsizetype lineEnd = received.indexOf(kCrLf, std::max(value, scan.lineEndFrom));
            // The line end has not arrived yet: the number may still grow.
            if (lineEnd < 0) {
                scan.lineEndFrom = std::max(value, resumeAt(kCrLf));
                return FrameStatus::Incomplete;
            }
            scan.length = ReadLength(received.sliced(value, lineEnd - value));
        }
        length = scan.length;
    }

    const bool post = StartsWithLower(received, "post");
    const bool complete = post ? (!body.isEmpty() && body.size() >= length) : received.endsWith(kHeaderEnd);
    if (!complete) {
        // A declared body that cannot fit would only be waited for in vain.
        if (post && headerEnd >= 0 && headerEnd + kHeaderEnd.size() + length > kMaxRequestBytes)
            return FrameStatus::TooLarge;
        return FrameStatus::Incomplete;
    }

    FramedRequest request;
    request.post = post;
    ReadSenderLines(received.first(headerEnd >= 0 ? headerEnd : received.size()), request);
    if (StartsWithLower(received, "get")) {
        request.path = TargetAfter(platform::FromCp932(received.first(headerEnd >= 0 ? headerEnd : received.size())), 3);
    } else if (post) {
        request.path = TargetAfter(platform::FromCp932(received.first(headerEnd)), 4);
        request.params = TrimSpaces(platform::FromCp932(body));
    }
    request.path = ApplyPathRule(request.path);
    request.served = IsServedPath(request.path);
    if (out) *out = std::move(request);
    return FrameStatus::Complete;
}

QByteArray ResponseHead(QByteArrayView status, qsizetype bodyLength, const QString& date) {
    QByteArray head;
    head.reserve(160);
    head += "HTTP/1.1 ";
    head += status;
    head += "\r\n";
    head += "Server: Corvane1.0\r\n";
    head += "Date: " + date.toLatin1() + "\r\n";
    head += "Content-Length: " + QByteArray::number(bodyLength) + "\r\n";
    head += "Content-Type: text/html\r\n";
    head += "\r\n";
    return head;
}

}  // namespace remote
