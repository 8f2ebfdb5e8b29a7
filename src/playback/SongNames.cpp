#include "playback/SongNames.h"

#include <QCryptographicHash>

namespace songnames {

namespace {

// Longest "code=...type=..." part kept whole; with "_" + a running number and
// ".wmv" the name stays far below the usual 255-byte limit.
constexpr int kLongestBase = 200;
constexpr int kCutBase = 160;

bool KeptAsIs(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.';
}

}  // namespace

QString RequestUrl(const QString& serviceBaseUrl, const QString& memberPath, const QString& songLink) {
    QString link = songLink;
    link.remove(QStringLiteral("amp;"));
    return serviceBaseUrl + memberPath + QLatin1Char('/') + link;
}

QString QueryValue(const QString& url, const QString& key) {
    const qsizetype query = url.indexOf(QLatin1Char('?'));
    if (query < 0) return {};
    for (qsizetype at = query + 1; at <= url.size();) {
        qsizetype end = url.indexOf(QLatin1Char('&'), at);
        if (end < 0) end = url.size();
        const QStringView parameter = QStringView(url).sliced(at, end - at);
        const qsizetype eq = parameter.indexOf(QLatin1Char('='));
        if (eq >= 0 && parameter.first(eq) == key) return parameter.sliced(eq + 1).toString();
        at = end + 1;
    }
    return {};
}

QString SafeNamePart(const QString& value) {
    static const char hex[] = "0123456789ABCDEF";
    QString safe;
    const QByteArray bytes = value.toUtf8();
    safe.reserve(bytes.size());
    for (const char c : bytes) {
        if (KeptAsIs(c)) {
            safe += QLatin1Char(c);
        } else {
            const auto b = static_cast<unsigned char>(c);
            safe += QLatin1Char('%');
            safe += QLatin1Char(hex[b >> 4]);
            safe += QLatin1Char(hex[b & 15]);
        }
    }
    return safe;
}

QString DownloadFileName(const QString& requestUrl) {
    const QString code = QueryValue(requestUrl, QStringLiteral("code"));
    const QString type = QueryValue(requestUrl, QStringLiteral("type"));
    // The name always begins with "code=": never hidden, never "." or "..",
    // and with every "/" and NUL encoded it cannot name another folder. No
    // encoded part holds "=", so the first "type=" after "code=" is where the
    // variant begins and two songs never share a name.
    QString base = QStringLiteral("code=") + SafeNamePart(code) + QStringLiteral("type=") + SafeNamePart(type);
    if (base.size() > kLongestBase) {
        // "~" is never part of an encoded name, so a cut name meets no whole one.
        const QByteArray digest =
            QCryptographicHash::hash((code + QLatin1Char('&') + type).toUtf8(), QCryptographicHash::Sha1).toHex();
        base = base.left(kCutBase) + QLatin1Char('~') + QString::fromLatin1(digest.left(16));
    }
    return base + QStringLiteral(".wmv");
}

QString UniqueFileName(const QString& name, int playIndex) {
    const QString stem = name.endsWith(QLatin1String(".wmv")) ? name.chopped(4) : name;
    return stem + QLatin1Char('_') + QString::number(playIndex) + QStringLiteral(".wmv");
}

QString CacheFileName(const QString& downloadName) {
    const qsizetype underscore = downloadName.indexOf(QLatin1Char('_'));
    if (underscore < 0) return downloadName;
    return downloadName.left(underscore) + QStringLiteral(".wmv");
}

QString RandomFileName(int randomCount) {
    return QStringLiteral("outD") + QString::number(randomCount) + QStringLiteral(".wmv");
}

int PlaySlot(int playIndex) {
    constexpr int kSlots = 5000;
    if (playIndex <= 0) return 0;
    return (playIndex - 1) % kSlots + 1;
}

}  // namespace songnames
