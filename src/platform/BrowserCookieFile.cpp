/*
 * Turns a cookie database into QNetworkCookie objects. The two ReadStoredCookies overloads differ
 * in how they get an SQLite connection, from a file or from a copy of bytes in memory; both then
 * hand it to ReadRows, which passes each row through CookieFromStoredRow and keeps what that
 * accepts. Failures are not reported: the caller sees only a shorter or empty list.
 */
#include "platform/BrowserCookieFile.h"

#include <QFile>

#include <sqlite3.h>
#include <sys/stat.h>

#include <cstring>
#include <memory>

namespace platform {
namespace {

// Microseconds between 1601-01-01 and 1970-01-01 (the engine's epoch and Unix's).
constexpr qint64 kEpochGapUs = 11644473600LL * 1000000LL;

// The file is the engine's: it may be in use, so a busy file is not waited on long.
constexpr int kBusyWaitMs = 500;

// A row is read by column position, in this order.
constexpr const char* kSelect =
    "SELECT host_key, name, value, path, expires_utc, is_secure, is_httponly, is_persistent,"
    " length(encrypted_value) FROM cookies";

struct CloseDatabase {
    void operator()(sqlite3* db) const { sqlite3_close(db); }
};
using Database = std::unique_ptr<sqlite3, CloseDatabase>;

struct FinishStatement {
    void operator()(sqlite3_stmt* statement) const { sqlite3_finalize(statement); }
};

QByteArray TextColumn(sqlite3_stmt* statement, int column) {
    // The text is fetched before its length, since fetching may convert the value and the count
    // must match the result. The bytes are copied because SQLite's pointer does not outlive the
    // next step.
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement, column));
    return text ? QByteArray(text, sqlite3_column_bytes(statement, column)) : QByteArray();
}

QList<QNetworkCookie> ReadRows(sqlite3* db, const QDateTime& now) {
    QList<QNetworkCookie> cookies;
    sqlite3_stmt* raw = nullptr;
    // A missing table or column already fails here, which is how another layout gives no cookies.
    if (sqlite3_prepare_v2(db, kSelect, -1, &raw, nullptr) != SQLITE_OK) return cookies;
    // Finalized on return, before the caller closes the database: sqlite3_close refuses while a
    // statement is open.
    std::unique_ptr<sqlite3_stmt, FinishStatement> statement(raw);
    // An error ends the loop just as the last row does; cookies read until then are kept.
    while (sqlite3_step(raw) == SQLITE_ROW) {
        StoredCookieRow row;
        row.host = TextColumn(raw, 0);
        row.name = TextColumn(raw, 1);
        row.value = TextColumn(raw, 2);
        row.path = TextColumn(raw, 3);
        row.expiresUtc = sqlite3_column_int64(raw, 4);
        row.secure = sqlite3_column_int64(raw, 5) != 0;
        row.httpOnly = sqlite3_column_int64(raw, 6) != 0;
        row.persistent = sqlite3_column_int64(raw, 7) != 0;
        row.encrypted = sqlite3_column_int64(raw, 8) > 0;
        if (auto cookie = CookieFromStoredRow(row, now)) cookies.append(*cookie);
    }
    return cookies;
}

}  // namespace

std::optional<QNetworkCookie> CookieFromStoredRow(const StoredCookieRow& row, const QDateTime& now) {
    if (!row.persistent || row.host.isEmpty() || row.name.isEmpty()) return std::nullopt;
    // An empty value alone is accepted; the row is dropped only when the encrypted column holds
    // something instead.
    if (row.encrypted && row.value.isEmpty()) return std::nullopt;
    // Before 1970 it has long expired (and the subtraction below stays in range).
    if (row.expiresUtc <= kEpochGapUs) return std::nullopt;
    // Microseconds become milliseconds: 2,000,000 past the gap gives 2000, two seconds into 1970.
    const QDateTime expires = QDateTime::fromMSecsSinceEpoch((row.expiresUtc - kEpochGapUs) / 1000, Qt::UTC);
    if (expires <= now) return std::nullopt;

    QNetworkCookie cookie(row.name, row.value);
    cookie.setDomain(QString::fromUtf8(row.host));
    cookie.setPath(row.path.startsWith('/') ? QString::fromUtf8(row.path) : QStringLiteral("/"));
    cookie.setExpirationDate(expires);
    cookie.setSecure(row.secure);
    cookie.setHttpOnly(row.httpOnly);
    return cookie;
}

QList<QNetworkCookie> ReadStoredCookies(const QString& path, const QDateTime& now) {
    const QByteArray name = QFile::encodeName(path);
    struct stat info {};
    if (::stat(name.constData(), &info) != 0 || !S_ISREG(info.st_mode)) return {};
    sqlite3* raw = nullptr;
    const int opened = sqlite3_open_v2(name.constData(), &raw, SQLITE_OPEN_READONLY, nullptr);
    // SQLite usually hands out a handle even when opening fails, so it is owned before the result
    // is checked.
    Database db(raw);
    if (opened != SQLITE_OK) return {};
    sqlite3_busy_timeout(raw, kBusyWaitMs);
    return ReadRows(raw, now);
}

QList<QNetworkCookie> ReadStoredCookies(QByteArrayView database, const QDateTime& now) {
    sqlite3* raw = nullptr;
    const int opened = sqlite3_open_v2(":memory:", &raw, SQLITE_OPEN_READWRITE | SQLITE_OPEN_MEMORY, nullptr);
    Database db(raw);
    if (opened != SQLITE_OK || database.isEmpty()) return {};
    // sqlite3_deserialize takes memory it may free: give it a copy of its own.
    const auto size = static_cast<sqlite3_int64>(database.size());
    auto* copy = static_cast<unsigned char*>(sqlite3_malloc64(static_cast<sqlite3_uint64>(size)));
    if (!copy) return {};
    std::memcpy(copy, database.data(), static_cast<size_t>(size));
    // With FREEONCLOSE SQLite frees the copy even if this call fails, so the early return must not
    // free it again.
    if (sqlite3_deserialize(raw, "main", copy, size, size,
                            SQLITE_DESERIALIZE_FREEONCLOSE | SQLITE_DESERIALIZE_READONLY) != SQLITE_OK)
        return {};
    return ReadRows(raw, now);
}

}  // namespace platform
