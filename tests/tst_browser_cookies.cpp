// The browser engine's stored cookies: which rows become cookies, and what the
// program's cookie jar then sends; files that are missing, damaged or laid out
// otherwise give nothing.
#include "platform/BrowserCookieFile.h"

#include <QDir>
#include <QFile>
#include <QNetworkCookieJar>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/stat.h>

#include <sqlite3.h>

namespace {

// A fixed "now" keeps the expiry cases the same on whatever day the tests run.
const QDateTime kNow = QDateTime(QDate(2026, 12, 17), QTime(12, 0), Qt::UTC);

// The engine's time: microseconds since 1601-01-01 UTC.
qint64 EngineTime(const QDateTime& t) {
    // Milliseconds become microseconds, then the 11644473600 seconds between 1601 and 1970 are
    // added. For 1970-01-01 00:00 UTC the result is 11644473600000000.
    return t.toMSecsSinceEpoch() * 1000 + 11644473600LL * 1000000LL;
}

// The table as the engine lays it out (version 17).
constexpr const char* kEngineTable =
    "CREATE TABLE cookies(creation_utc INTEGER NOT NULL,host_key TEXT NOT NULL,top_frame_site_key TEXT NOT NULL,"
    "name TEXT NOT NULL,value TEXT NOT NULL,encrypted_value BLOB NOT NULL,path TEXT NOT NULL,"
    "expires_utc INTEGER NOT NULL,is_secure INTEGER NOT NULL,is_httponly INTEGER NOT NULL,"
    "last_access_utc INTEGER NOT NULL,has_expires INTEGER NOT NULL,is_persistent INTEGER NOT NULL,"
    "priority INTEGER NOT NULL,samesite INTEGER NOT NULL,source_scheme INTEGER NOT NULL,"
    "source_port INTEGER NOT NULL,is_same_party INTEGER NOT NULL)";

// The error text is dropped, so a failing statement shows up just as false.
bool Run(sqlite3* db, const QByteArray& sql) {
    return sqlite3_exec(db, sql.constData(), nullptr, nullptr, nullptr) == SQLITE_OK;
}

// Builds one INSERT by filling the placeholders in turn. Values go in unescaped, so they must hold
// no quote and no later placeholder. `persistent` fills both has_expires and is_persistent, and
// `encrypted` is written as a hex blob: "v10xyz" becomes X'76313078797a'.
QByteArray Row(const QByteArray& host, const QByteArray& name, const QByteArray& value, qint64 expires,
               bool persistent = true, bool secure = false, const QByteArray& encrypted = {}) {
    return QByteArray("INSERT INTO cookies VALUES(0,'%1','','%2','%3',X'%4','/',%5,%6,1,0,%7,%7,1,-1,1,80,0)")
        .replace("%1", host)
        .replace("%2", name)
        .replace("%3", value)
        .replace("%4", encrypted.toHex())
        .replace("%5", QByteArray::number(expires))
        .replace("%6", secure ? "1" : "0")
        .replace("%7", persistent ? "1" : "0");
}

// Writes a database file with `statements` run in order.
bool WriteDatabase(const QString& path, const QList<QByteArray>& statements) {
    // After the first failure the && skips the remaining statements, but the handle is still
    // closed: SQLite usually hands one out even when opening fails, and closing null does nothing.
    sqlite3* db = nullptr;
    bool ok = sqlite3_open(QFile::encodeName(path).constData(), &db) == SQLITE_OK;
    for (const QByteArray& sql : statements) ok = ok && Run(db, sql);
    sqlite3_close(db);
    return ok;
}

// Sorted, so a comparison does not depend on the order in which the rows or the jar deliver the
// cookies. Duplicates stay visible.
QStringList Names(const QList<QNetworkCookie>& cookies) {
    QStringList names;
    for (const QNetworkCookie& c : cookies) names << QString::fromLatin1(c.name());
    names.sort();
    return names;
}

}  // namespace

// Lets the row struct be a column of the test data and be fetched by QFETCH.
Q_DECLARE_METATYPE(platform::StoredCookieRow)

class TestBrowserCookies : public QObject {
    Q_OBJECT

private slots:
    void rows_data();
    void rows();
    void jarSendsThemWhereTheBrowserWould();
    void files_data();
    void files();
    void notARegularFile_data();
    void notARegularFile();
};

// Starts from one row that is accepted and changes what a case is about, so a wrong verdict points
// at that field. `row` is copied afresh from `lasting` whenever another field's turn comes; the
// expiry cases share a copy because each overwrites the same field.
void TestBrowserCookies::rows_data() {
    QTest::addColumn<platform::StoredCookieRow>("row");
    QTest::addColumn<bool>("taken");

    const qint64 tomorrow = EngineTime(kNow.addDays(1));
    // The four flags at the end are secure, HttpOnly, persistent and encrypted.
    platform::StoredCookieRow lasting{"127.0.0.1", "MEMBER", "yes", "/", tomorrow, false, true, true, false};
    QTest::newRow("lasting") << lasting << true;
    platform::StoredCookieRow row = lasting;
    row.persistent = false;
    QTest::newRow("session only") << row << false;
    row = lasting;
    // The boundary: a cookie must expire strictly after now, so an expiry equal to now is refused.
    row.expiresUtc = EngineTime(kNow);
    QTest::newRow("expires now") << row << false;
    row.expiresUtc = 0;
    QTest::newRow("no expiry time") << row << false;
    // Subtracting the 1601 offset from this value would overflow a qint64, so the case covers the
    // arithmetic as well as the verdict.
    row.expiresUtc = std::numeric_limits<qint64>::min();
    QTest::newRow("time far before 1601") << row << false;
    // Some 292,000 years ahead. The cookie is expected to be taken, and its converted date must
    // still compare as later than now.
    row.expiresUtc = std::numeric_limits<qint64>::max();
    QTest::newRow("time far ahead") << row << true;
    row = lasting;
    // The value is cleared together with the flag. The "empty value" case clears it alone and is
    // accepted, so the flag has to decide, not the empty value.
    row.encrypted = true;
    row.value.clear();
    QTest::newRow("value kept encrypted") << row << false;
    row = lasting;
    row.value.clear();
    QTest::newRow("empty value") << row << true;
    row = lasting;
    row.host.clear();
    QTest::newRow("no host") << row << false;
    row = lasting;
    row.name.clear();
    QTest::newRow("no name") << row << false;
    row = lasting;
    // Accepted, but with its path replaced: rows() expects "/" for a path that does not start with
    // a slash.
    row.path = "odd";
    QTest::newRow("path not from the root") << row << true;
}

void TestBrowserCookies::rows() {
    QFETCH(platform::StoredCookieRow, row);
    QFETCH(bool, taken);
    const auto cookie = platform::CookieFromStoredRow(row, kNow);
    // A refused row is finished after this check, as there is no cookie to compare.
    QCOMPARE(cookie.has_value(), taken);
    if (!cookie) return;
    QCOMPARE(cookie->name(), row.name);
    QCOMPARE(cookie->value(), row.value);
    QCOMPARE(cookie->domain(), QString::fromLatin1(row.host));
    QCOMPARE(cookie->path(), row.path.startsWith('/') ? QString::fromLatin1(row.path) : QStringLiteral("/"));
    // Only the order is checked here, because the far-ahead case need not convert exactly. The jar
    // test compares an exact expiry.
    QVERIFY(cookie->expirationDate() > kNow);
    QCOMPARE(cookie->isHttpOnly(), row.httpOnly);
}

// A host-only cookie goes to that host alone, a domain cookie to its hosts
// too, a secure one over https only, and the expiry is the stored one.
void TestBrowserCookies::jarSendsThemWhereTheBrowserWould() {
    // Whole seconds, with a different number in each part, so a slip in the time conversion would
    // show in the comparison below.
    const QDateTime expires = QDateTime(QDate(2027, 1, 2), QTime(3, 4, 5), Qt::UTC);
    const auto row = [&](const QByteArray& host, const QByteArray& name, bool secure) {
        return platform::StoredCookieRow{host, name, "v", "/", EngineTime(expires), secure, false, true, false};
    };
    QNetworkCookieJar jar;
    for (const auto& r : {row("127.0.0.1", "HOST", false), row(".example.com", "DOMAIN", false),
                          row("example.com", "SECURE", true)}) {
        const auto cookie = platform::CookieFromStoredRow(r, kNow);
        QVERIFY(cookie);
        QCOMPARE(cookie->expirationDate(), expires);
        jar.insertCookie(*cookie);
    }
    const auto namesFor = [&](const char* url) { return Names(jar.cookiesForUrl(QUrl(QString::fromLatin1(url)))); };
    // Neither the port nor the path below "/" keeps the cookie back.
    QCOMPARE(namesFor("http://127.0.0.1:8080/search"), QStringList{"HOST"});
    QCOMPARE(namesFor("http://127.0.0.2/"), QStringList{});
    QCOMPARE(namesFor("http://www.example.com/"), QStringList{"DOMAIN"});
    // Over https the host gets both cookies; the same host over http, checked next, loses the
    // secure one.
    QCOMPARE(namesFor("https://example.com/"), (QStringList{"DOMAIN", "SECURE"}));
    QCOMPARE(namesFor("http://example.com/"), QStringList{"DOMAIN"});
}

// A case gives either SQL statements for a real database or, when that list is empty, the raw
// bytes to put in the file.
void TestBrowserCookies::files_data() {
    QTest::addColumn<QList<QByteArray>>("statements");
    QTest::addColumn<QByteArray>("bytesInstead");
    QTest::addColumn<QStringList>("names");

    const qint64 tomorrow = EngineTime(kNow.addDays(1));
    const qint64 yesterday = EngineTime(kNow.addDays(-1));
    // Of five rows two survive: OLD has expired, SESSION is not persistent and LOCKED has just an
    // encrypted value. SITE shows that a secure cookie and a value with a blank are kept.
    QTest::newRow("engine file") << QList<QByteArray>{kEngineTable, Row("127.0.0.1", "MEMBER", "yes", tomorrow),
                                                      Row("127.0.0.1", "OLD", "x", yesterday),
                                                      Row("127.0.0.1", "SESSION", "x", 0, false),
                                                      Row(".example.com", "LOCKED", "", tomorrow, true, false, "v10xyz"),
                                                      Row(".example.com", "SITE", "a b", tomorrow, true, true)}
                                 << QByteArray() << QStringList{"MEMBER", "SITE"};
    QTest::newRow("empty table") << QList<QByteArray>{kEngineTable} << QByteArray() << QStringList{};
    // A sound database whose table has the expected name but few of the columns must give no
    // cookies, even though it holds a row.
    QTest::newRow("other layout") << QList<QByteArray>{"CREATE TABLE cookies(host_key TEXT, name TEXT, value TEXT)",
                                                       "INSERT INTO cookies VALUES('127.0.0.1','A','b')"}
                                  << QByteArray() << QStringList{};
    QTest::newRow("no table") << QList<QByteArray>{"CREATE TABLE meta(key TEXT)"} << QByteArray() << QStringList{};
    QTest::newRow("text file") << QList<QByteArray>{} << QByteArray("MEMBER=yes\n") << QStringList{};
    QTest::newRow("empty file") << QList<QByteArray>{} << QByteArray("") << QStringList{};
}

// The same answer from the file and from its bytes in memory.
void TestBrowserCookies::files() {
    QFETCH(QList<QByteArray>, statements);
    QFETCH(QByteArray, bytesInstead);
    QFETCH(QStringList, names);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("Cookies"));
    // The file object ends with this block, which flushes and closes it before the reader opens
    // the path.
    if (statements.isEmpty()) {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(bytesInstead);
    } else {
        QVERIFY(WriteDatabase(path, statements));
    }
    QCOMPARE(Names(platform::ReadStoredCookies(path, kNow)), names);
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    // The temporary from readAll() lives until the whole statement ends, so the view stays valid
    // during the call.
    QCOMPARE(Names(platform::ReadStoredCookies(QByteArrayView(file.readAll()), kNow)), names);

    // A first run: no file yet.
    QCOMPARE(Names(platform::ReadStoredCookies(dir.filePath(QStringLiteral("none")), kNow)), QStringList{});
}

// Both kinds exist under the expected name, so a mere existence check would let them through.
void TestBrowserCookies::notARegularFile_data() {
    QTest::addColumn<QString>("kind");
    QTest::newRow("FIFO") << QStringLiteral("fifo");
    QTest::newRow("folder") << QStringLiteral("folder");
}

// Only a regular file is opened: a FIFO in its place would block the start.
void TestBrowserCookies::notARegularFile() {
    QFETCH(QString, kind);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("Cookies"));
    // Nothing opens the writing end, so a reader that opened the FIFO in blocking mode would hang
    // this test instead of failing it.
    if (kind == QLatin1String("fifo"))
        QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
    else
        QVERIFY(QDir().mkdir(path));
    QCOMPARE(Names(platform::ReadStoredCookies(path, kNow)), QStringList{});
}

// The tests need no window, so they run without a display.
QTEST_GUILESS_MAIN(TestBrowserCookies)
#include "tst_browser_cookies.moc"
