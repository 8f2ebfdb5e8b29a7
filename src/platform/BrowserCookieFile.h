#pragma once
// The cookies the browser engine keeps on disk between runs: the "Cookies"
// database (SQLite, table `cookies`) in the profile's storage folder. The
// engine tells of cookies as they are set or dropped, never of those it loads
// from this file, so a login kept from an earlier run is read from here.
//
// Only lasting cookies that have not expired are taken; a cookie whose value is
// kept encrypted, or a row without a host or a name, is left out. A file that
// is missing, busy, damaged or of another layout gives no cookies.
#include <QByteArrayView>
#include <QDateTime>
#include <QList>
#include <QNetworkCookie>
#include <QString>
#include <optional>

namespace platform {

// One row of the engine's table, as stored.
struct StoredCookieRow {
    QByteArray host;        // host_key: "example.com" (that host only) or ".example.com"
    QByteArray name;
    QByteArray value;
    QByteArray path;
    qint64 expiresUtc = 0;  // microseconds since 1601-01-01 UTC
    bool secure = false;
    bool httpOnly = false;
    bool persistent = false;
    bool encrypted = false; // the value is in encrypted_value instead
};

// The cookie a row stands for, or nothing when the row is left out (see above).
std::optional<QNetworkCookie> CookieFromStoredRow(const StoredCookieRow& row, const QDateTime& now);

// The cookies of the database file `path`, opened read-only. Only a regular
// file is opened: anything else (a FIFO would block the start for ever) gives
// no cookies.
QList<QNetworkCookie> ReadStoredCookies(const QString& path, const QDateTime& now);

// The same for a database held in memory (the bytes of such a file).
QList<QNetworkCookie> ReadStoredCookies(QByteArrayView database, const QDateTime& now);

}  // namespace platform
