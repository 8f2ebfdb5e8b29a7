// The transfer control against a local server: what goes on the wire, the
// body codings it undoes, the one read of a long page, cancelling, cookies,
// redirects and failures.
#include "platform/Cp932.h"
#include "platform/HttpReader.h"
#include "platform/HttpRequestHead.h"
#include "platform/Inet.h"
#include "search/FetchServicePage.h"
#include "support/PageServer.h"
#include "support/TestEnv.h"

#include <QNetworkCookie>
#include <QNetworkCookieJar>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <QtTest>

#include <memory>
#include <unistd.h>

namespace {

// The seven lines are joined by CRLF with no CRLF after the last, so splitting the result on CRLF
// gives exactly seven entries. The tests compare that list with what the server received, so a
// line added, dropped or moved here changes every such comparison and the index 7 at which a
// Cookie line is looked for.
QString Headers(const PageServer& server) {
    return QStringLiteral("Accept: text/html, application/xhtml+xml, */*\r\n"
                          "Accept-Language: ja-JP\r\n"
                          "User-Agent: Mozilla/5.0 (Windows NT 6.1; Trident/7.0; rv:11.0) like Gecko\r\n"
                          "Accept-Encoding: gzip, deflate\r\n"
                          "Host: ") +
           server.host() + QStringLiteral("\r\nDNT: 1\r\nConnection: Keep-Alive");
}

// Waiting runs the event loop, which the sockets in this process need to make progress. True means
// only that the transfer is over: a refused connection or an error status ends it too, so callers
// must check the text themselves. False means the time ran out.
bool WaitDone(const platform::Inet& inet, int ms = 60000) {
    return QTest::qWaitFor([&] { return !inet.StillExecuting(); }, ms);
}

// Header lines of a request head, without the request line.
QStringList HeaderLinesOf(const QByteArray& head) {
    // Skipping empty parts drops what the blank line at the end of a head leaves behind. The head
    // must hold at least its request line, since the first entry is removed without a check.
    QStringList lines = QString::fromLatin1(head).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
    lines.removeFirst();
    return lines;
}

// Where a redirect must not lead: a server on the given address and port that
// answers every request with "elsewhere" and counts them.
class Elsewhere {
public:
    // The handler is connected before listening starts. A failed bind is not reported here, so
    // callers ask listening(). Port 0 lets the system choose a free port, which port() then tells.
    Elsewhere(const QHostAddress& address, quint16 port) {
        QObject::connect(&m_server, &QTcpServer::newConnection, &m_server, [this] {
            // One newConnection signal can stand for several waiting sockets, so the queue is
            // drained each time.
            while (QTcpSocket* socket = m_server.nextPendingConnection()) {
                QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
                QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
                    if (!socket->readAll().contains("\r\n\r\n")) return;
                    ++requests;
                    socket->write("HTTP/1.1 200 OK\r\nContent-Length: 9\r\nConnection: close\r\n\r\nelsewhere");
                    // Closing this way still sends the bytes already written; the disconnected
                    // signal then deletes the socket.
                    socket->disconnectFromHost();
                });
            }
        });
        m_server.listen(address, port);
    }
    bool listening() const { return m_server.isListening(); }
    quint16 port() const { return m_server.serverPort(); }
    // Counted when a request's head is seen, before the answer is written, so even a request whose
    // answer nobody reads shows up.
    int requests = 0;

private:
    QTcpServer m_server;
};

// The process's resident size, from /proc/self/statm.
qint64 ResidentBytes() {
    // The second field of statm is the resident size in pages, hence the multiplication by the
    // page size. An unreadable file or a missing field gives 0.
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly)) return 0;
    return statm.readAll().split(' ').value(1).toLongLong() * sysconf(_SC_PAGESIZE);
}

}  // namespace

// QTest's data columns carry values as QVariant, so the page type must be registered as a metatype
// before addColumn and QFETCH use it. The macro has to stand outside any namespace.
Q_DECLARE_METATYPE(PageServer::Page)

class TestInet : public QObject {
    Q_OBJECT
private slots:
    // QTest runs init before every test function and every data row. The jar is shared by all
    // controls, so a cookie left by one case would otherwise add an eighth header line to the
    // next.
    void init() { ClearCookieJar(); }
    void headerBlockOnTheWire();
    void codings_data();
    void codings();
    void oneReadOfALongPage();
    void cancelEndsAtOnce();
    void fetchReadsOnlyItsOwnAnswer_data();
    void fetchReadsOnlyItsOwnAnswer();
    void refusedConnection();
    void cookiesBothWays();
    void redirectKeepsTheBlock();
    void redirectOnlyToTheServiceItself_data();
    void redirectOnlyToTheServiceItself();
    void sameService_data();
    void sameService();
    void errorStatusIsAPage();
    void boundedResponses_data();
    void boundedResponses();
    void hostileCookiesNeverSent_data();
    void hostileCookiesNeverSent();
};

void TestInet::headerBlockOnTheWire() {
    PageServer server;
    server.setHtml("/free/search_result.php", QStringLiteral("ok"));
    platform::Inet inet;
    inet.setRequestTimeout(0);
    // The encoder's bytes go out exactly: "%7E" and "%41" are not turned into
    // "~" and "A", "#", "%" and "\\" stay raw. Only what cannot stand in a
    // request line is escaped.
    inet.Execute(server.baseUrl() +
                     QStringLiteral("free/search_result.php?&keybord_name=%83%7E%B1%41+C#&x=100%&y=\\^|&z=a b\r\nX: 1&w=あ"),
                 QStringLiteral("GET"), QString(), Headers(server));
    QVERIFY(WaitDone(inet));
    QCOMPARE(server.heads.size(), 1);
    const QByteArray head = server.heads[0];
    // The space becomes %20 and CR LF becomes %0D%0A, so "X: 1" stays inside the request line
    // instead of starting a header of its own. The kana goes out as its two CP932 bytes, %82%A0.
    QCOMPARE(head.left(head.indexOf("\r\n")),
             QByteArray("GET /free/search_result.php?&keybord_name=%83%7E%B1%41+C#&x=100%&y=\\^|&z=a%20b%0D%0AX:%201&w=%82%A0 "
                        "HTTP/1.1"));
    // Exactly the seven lines, in order: no line of Qt's own.
    QCOMPARE(HeaderLinesOf(head), Headers(server).split(QStringLiteral("\r\n")));
    QCOMPARE(inet.GetChunk(100000), QStringLiteral("ok"));
}

void TestInet::codings_data() {
    QTest::addColumn<QByteArray>("coding");
    // The units digit picks how the body is packed: 0 plain, 1 gzip, 2 zlib, 3 raw deflate. The
    // tens digit picks the framing: 1 sends chunks, 2 sends no length. So 11 is gzip in chunks,
    // and 22 is zlib whose end is marked by the connection closing.
    QTest::addColumn<int>("kind");
    QTest::newRow("none") << QByteArray() << 0;
    QTest::newRow("gzip") << QByteArray("gzip") << 1;
    QTest::newRow("deflate as zlib") << QByteArray("deflate") << 2;
    QTest::newRow("deflate raw") << QByteArray("deflate") << 3;
    QTest::newRow("x-gzip") << QByteArray("x-gzip") << 1;
    QTest::newRow("chunked gzip") << QByteArray("gzip") << 11;
    QTest::newRow("chunked") << QByteArray() << 10;
    QTest::newRow("to the end of the connection") << QByteArray("deflate") << 22;
}

void TestInet::codings() {
    QFETCH(QByteArray, coding);
    QFETCH(int, kind);
    QString text;
    // The 2000 lines make 46,890 characters, which the single read at the end must return whole.
    // One-byte and two-byte CP932 characters are mixed, so the 777-byte chunks of the plain
    // chunked row can split a character.
    for (int i = 0; i < 2000; ++i) text += QStringLiteral("<b>%1</b>件がヒットしました 表ｱ\n").arg(i);
    const QByteArray plain = platform::ToCp932(text);
    PageServer::Page page;
    page.coding = coding;
    page.chunkSize = kind >= 10 && kind < 20 ? 777 : 0;
    page.noLength = kind >= 20;
    // The framing is taken from the tens digit above, so it can be stripped only now; 22 becomes 2
    // and selects zlib below.
    kind %= 10;
    page.body = kind == 1 ? PageServer::Gzip(plain) : kind == 2 ? PageServer::Zlib(plain)
                : kind == 3 ? PageServer::RawDeflate(plain) : plain;
    PageServer server;
    server.setPage("/p", page);
    platform::Inet inet;
    inet.Execute(server.baseUrl() + QStringLiteral("p"), QStringLiteral("GET"), QString(), Headers(server));
    QVERIFY(WaitDone(inet));
    QCOMPARE(inet.GetChunk(kPageChunkBytes), text);
}

void TestInet::oneReadOfALongPage() {
    QByteArray body(150000, 'a');
    // Bytes 99999 and 100000 lie on either side of the first read's end. A boundary off by one
    // would put 'z' or 'y' in the wrong piece.
    body[99999] = 'z';
    body[100000] = 'y';
    PageServer::Page page;
    page.body = PageServer::Gzip(body);
    page.coding = "gzip";
    PageServer server;
    server.setPage("/long", page);
    platform::Inet inet;
    inet.Execute(server.baseUrl() + QStringLiteral("long"), QStringLiteral("GET"), QString(), Headers(server));
    QVERIFY(WaitDone(inet));
    const QString first = inet.GetChunk(100000);
    QCOMPARE(first.size(), 100000);
    QVERIFY(first.endsWith(QLatin1Char('z')));
    // The second read carries on where the first stopped: 150000 - 100000 leaves 50000 characters.
    // A third read then finds nothing and returns an empty string.
    const QString rest = inet.GetChunk(100000);
    QCOMPARE(rest.size(), 50000);
    QVERIFY(rest.startsWith(QLatin1Char('y')));
    QCOMPARE(inet.GetChunk(100000), QString());
}

void TestInet::cancelEndsAtOnce() {
    PageServer::Page page;
    page.body = QByteArray("first half|second half");
    // "first half|" is 11 bytes long, so the server stops right after the bar and the transfer
    // cannot finish by itself.
    page.stallAfter = 11;
    PageServer server;
    server.setPage("/stall", page);
    platform::Inet inet;
    inet.Execute(server.baseUrl() + QStringLiteral("stall"), QStringLiteral("GET"), QString(), Headers(server));
    // The server writes the head and the first half in one piece: once the
    // control's connection has read what came, it holds them.
    auto* socket = inet.findChild<QTcpSocket*>();
    QVERIFY(socket);
    // The spy is set up before the first wait, so a readyRead that comes while waiting for the
    // request head is not missed.
    QSignalSpy arrived(socket, &QIODevice::readyRead);
    QVERIFY(QTest::qWaitFor([&] { return server.heads.size() == 1; }, 60000));
    // Both halves are needed: bytesAvailable is also 0 before anything has come, and a readyRead
    // alone does not show that the control has taken the bytes out of the socket.
    QVERIFY(QTest::qWaitFor([&] { return !arrived.isEmpty() && socket->bytesAvailable() == 0; }, 60000));
    QVERIFY(inet.StillExecuting());
    inet.Cancel();
    QVERIFY(!inet.StillExecuting());
    // What arrived before the cancel is still there to read.
    QCOMPARE(inet.GetChunk(100000), QStringLiteral("first half|"));
    inet.Cancel();  // nothing running: nothing happens
    QVERIFY(!inet.StillExecuting());
}

// Song starts share one control, and a newer start fetches inside an older
// one's wait: the older fetch must never take the newer one's page for its
// own (it would download and cache that song under its own song's name).
void TestInet::fetchReadsOnlyItsOwnAnswer_data() {
    // When false, the inner fetch takes its page out of the control. When true, it gives up after
    // the page has arrived, so the page is still lying there when the older fetch resumes its
    // wait.
    QTest::addColumn<bool>("innerAbandons");
    QTest::newRow("the inner fetch reads its page") << false;
    QTest::newRow("the inner fetch abandoned with its page in the control") << true;
}

void TestInet::fetchReadsOnlyItsOwnAnswer() {
    QFETCH(bool, innerAbandons);
    PageServer server;
    PageServer::Page never;
    never.body = "outer page";
    never.stallAfter = 0;  // the head, then nothing
    server.setPage("/outer", never);
    server.setHtml("/inner", QStringLiteral("inner page"));
    platform::Inet inet;

    std::optional<QString> inner;
    bool innerReturned = false;
    QTimer trigger;
    connect(&trigger, &QTimer::timeout, this, [&] {
        // The timer ticks each millisecond, but the inner fetch must not start until the server
        // has seen the outer request, or the two would not overlap in the intended order.
        if (server.heads.size() != 1) return;  // the outer request is on its way
        // The inner fetch runs the event loop as well. Until its own request reaches the server
        // the head count is still 1, so a timer left running would enter this handler again.
        trigger.stop();
        // The abort condition turns true only once the control is idle, so the inner fetch is
        // abandoned with a finished answer, not in the middle of a transfer.
        const AbortTest abandon = [&] { return innerAbandons && !inet.StillExecuting(); };
        inner = FetchServicePage(&inet, server.baseUrl() + QStringLiteral("inner"), abandon, TimeoutRule::GiveUp);
        innerReturned = true;
    });
    trigger.start(1);
    // This call blocks while its wait runs the event loop; the timer fires inside it, and the
    // whole inner fetch runs and returns on top of it. Both use the same control.
    const std::optional<QString> outer =
        FetchServicePage(&inet, server.baseUrl() + QStringLiteral("outer"), AbortTest(), TimeoutRule::GiveUp);

    QVERIFY(innerReturned);
    QCOMPARE(inner.has_value(), !innerAbandons);
    if (inner) QVERIFY(inner->contains(QStringLiteral("inner page")));
    // The outer fetch must report no result at all, which differs from an empty page. If it did
    // return one, the failure message shows whose page it took.
    QVERIFY2(!outer, qPrintable(outer.value_or(QString())));
    // The control serves the next fetch as before.
    const std::optional<QString> next =
        FetchServicePage(&inet, server.baseUrl() + QStringLiteral("inner"), AbortTest(), TimeoutRule::GiveUp);
    QVERIFY(next && next->contains(QStringLiteral("inner page")));
}

void TestInet::refusedConnection() {
    PageServer server;
    // The address is taken while the server still listens, then the server closes, so the port is
    // a real one with nobody behind it.
    const QString url = server.baseUrl() + QStringLiteral("x");
    server.close();
    platform::Inet inet;
    inet.Execute(url, QStringLiteral("GET"), QString(), Headers(server));
    QVERIFY(WaitDone(inet));
    QCOMPARE(inet.GetChunk(100000), QString());

    // Through the page fetch: the wait ends early and the page is empty.
    const std::optional<QString> fetched = FetchServicePage(&inet, url, AbortTest(), TimeoutRule::GiveUp);
    // A refused connection counts as an answer with an empty page, not as the missing value an
    // abandoned fetch gives.
    QVERIFY(fetched.has_value());
    QVERIFY(fetched->isEmpty());
}

void TestInet::cookiesBothWays() {
    PageServer::Page page;
    page.body = "ok";
    page.headers = {{"Set-Cookie", "fresh=1; Path=/"}};
    PageServer server;
    server.setPage("/c", page);
    QNetworkCookie cookie("sid", "abc");
    cookie.setPath(QStringLiteral("/"));
    // The cookie has no domain of its own, so the jar takes the host from this URL. It is stored
    // before any request and must therefore already go out with the first one.
    platform::Inet::SharedCookieJar()->setCookiesFromUrl({cookie}, QUrl(server.baseUrl()));

    platform::Inet first;
    first.Execute(server.baseUrl() + QStringLiteral("c"), QStringLiteral("GET"), QString(), Headers(server));
    QVERIFY(WaitDone(first));
    QStringList lines = HeaderLinesOf(server.heads[0]);
    QCOMPARE(lines.mid(0, 7), Headers(server).split(QStringLiteral("\r\n")));
    // Only the stored cookie is sent here; "fresh" arrives with the answer to this very request.
    // The Cookie line comes after the seven fixed lines.
    QCOMPARE(lines.mid(7), QStringList{QStringLiteral("Cookie: sid=abc")});

    // Another control sees the cookie the first one received: one jar.
    platform::Inet second;
    second.Execute(server.baseUrl() + QStringLiteral("c"), QStringLiteral("GET"), QString(), Headers(server));
    QVERIFY(WaitDone(second));
    lines = HeaderLinesOf(server.heads[1]);
    // The order of cookies within the line is not fixed, so either one passes.
    QVERIFY2(lines.last() == QStringLiteral("Cookie: sid=abc; fresh=1") ||
                 lines.last() == QStringLiteral("Cookie: fresh=1; sid=abc"),
             qPrintable(lines.last()));
}

void TestInet::redirectKeepsTheBlock() {
    PageServer::Page moved;
    moved.status = 302;
    moved.headers = {{"Location", "/there"}};
    PageServer server;
    server.setPage("/here", moved);
    server.setHtml("/there", QStringLiteral("arrived"));
    platform::Inet inet;
    inet.Execute(server.baseUrl() + QStringLiteral("here"), QStringLiteral("GET"), QString(), Headers(server));
    QVERIFY(WaitDone(inet));
    QCOMPARE(server.targets(), (QList<QByteArray>{"/here", "/there"}));
    // The second request must carry the same seven lines as the first, in the same order. The
    // relative Location stays on the same server, so the Host line is unchanged too.
    QCOMPARE(HeaderLinesOf(server.heads[1]), Headers(server).split(QStringLiteral("\r\n")));
    QCOMPARE(inet.GetChunk(100000), QStringLiteral("arrived"));
}

void TestInet::redirectOnlyToTheServiceItself_data() {
    QTest::addColumn<QString>("location");  // PORT: the service's port, OTHER: another one
    QTest::addColumn<bool>("followed");
    QTest::newRow("same host and port") << QStringLiteral("http://127.0.0.1:PORT/there") << true;
    QTest::newRow("another host, same port") << QStringLiteral("http://127.0.0.2:PORT/there") << false;
    QTest::newRow("another host without the scheme") << QStringLiteral("//127.0.0.2:PORT/there") << false;
    QTest::newRow("another port (the program's own, say)") << QStringLiteral("http://127.0.0.1:OTHER/there") << false;
    // The first step stays on the service and is followed; the second, given by the /hop page,
    // leads away. The row shows that the check is made again at every step, not just on the first
    // Location.
    QTest::newRow("same host and port, then another host") << QStringLiteral("/hop") << false;
}

// A hostile service must not send the program to another host or port (its
// own remote-control page among them): the transfer then ends with the
// redirect's own answer, a page without any marker the callers look for.
void TestInet::redirectOnlyToTheServiceItself() {
    QFETCH(QString, location);
    QFETCH(bool, followed);
    std::unique_ptr<PageServer> server;
    std::unique_ptr<Elsewhere> otherHost;
    for (int attempt = 0; attempt < 20 && !(otherHost && otherHost->listening()); ++attempt) {
        server = std::make_unique<PageServer>();
        otherHost = std::make_unique<Elsewhere>(QHostAddress(QStringLiteral("127.0.0.2")), QUrl(server->baseUrl()).port());
    }
    QVERIFY(otherHost->listening());
    Elsewhere otherPort(QHostAddress::LocalHost, 0);
    const QByteArray away = QString(location)
                                .replace(QStringLiteral("PORT"), QString::number(QUrl(server->baseUrl()).port()))
                                .replace(QStringLiteral("OTHER"), QString::number(otherPort.port()))
                                .toLatin1();
    PageServer::Page moved;
    moved.status = 302;
    moved.body = "moved";
    moved.headers = {{"Location", away}};
    server->setPage("/here", moved);
    // /hop reuses the status and the body "moved", so a refused redirect reads the same whether it
    // is stopped at the first step or at the second.
    moved.headers = {{"Location", "http://127.0.0.2:" + QByteArray::number(otherHost->port()) + "/there"}};
    server->setPage("/hop", moved);
    server->setHtml("/there", QStringLiteral("arrived"));

    platform::Inet inet;
    inet.Execute(server->baseUrl() + QStringLiteral("here"), QStringLiteral("GET"), QString(), Headers(*server));
    QVERIFY(WaitDone(inet));
    QCOMPARE(inet.GetChunk(100000), followed ? QStringLiteral("arrived") : QStringLiteral("moved"));
    // The text alone would not prove that no one else was contacted. In every row, the followed
    // one included, neither of the other servers may have seen a request.
    QCOMPARE(otherHost->requests + otherPort.requests, 0);
}

void TestInet::sameService_data() {
    QTest::addColumn<QString>("sent");
    QTest::addColumn<QString>("next");
    QTest::addColumn<bool>("same");
    const QString service = QStringLiteral("http://karaoke.example/free/search_result.php?&x=1");
    QTest::newRow("another page") << service << QStringLiteral("http://karaoke.example/free/other.php") << true;
    // Host names compare without regard to case, and an http address without a port means port 80,
    // so writing ":80" changes nothing.
    QTest::newRow("host in another case, port written") << service << QStringLiteral("http://KARAOKE.example:80/") << true;
    // Moving from http to https is accepted although the port goes from 80 to 443, since each is
    // its scheme's default. Port 8443 in the next row is not, and neither is the way back down to
    // http.
    QTest::newRow("up to https") << service << QStringLiteral("https://karaoke.example/") << true;
    QTest::newRow("up to https on another port") << service << QStringLiteral("https://karaoke.example:8443/") << false;
    QTest::newRow("down to http") << QStringLiteral("https://karaoke.example/") << QStringLiteral("http://karaoke.example/")
                                  << false;
    QTest::newRow("another host") << service << QStringLiteral("http://karaoke.example.net/") << false;
    QTest::newRow("the program's own page") << service << QStringLiteral("http://127.0.0.1:88/karaoke.asp") << false;
    QTest::newRow("the same host at the program's port") << service << QStringLiteral("http://karaoke.example:88/") << false;
    // What stands before the "@" is user information; the host actually contacted would be
    // 127.0.0.1.
    QTest::newRow("a name in the user part") << service << QStringLiteral("http://karaoke.example@127.0.0.1/") << false;
    QTest::newRow("not an address") << service << QStringLiteral("mailto:karaoke.example") << false;
}

void TestInet::sameService() {
    QFETCH(QString, sent);
    QFETCH(QString, next);
    QFETCH(bool, same);
    // Only the comparison is tested here, on parsed addresses, without any connection.
    QCOMPARE(platform::SameService(platform::ParseRequestTarget(sent), platform::ParseRequestTarget(next)), same);
}

void TestInet::errorStatusIsAPage() {
    PageServer::Page page;
    page.status = 500;
    page.body = platform::ToCp932(QStringLiteral("<h1>エラー</h1>"));
    PageServer server;
    server.setPage("/e", page);
    platform::Inet inet;
    inet.Execute(server.baseUrl() + QStringLiteral("e"), QStringLiteral("GET"), QString(), Headers(server));
    QVERIFY(WaitDone(inet));
    // A status of 500 does not empty the text: the body is decoded from CP932 and read like that
    // of a normal page.
    QCOMPARE(inet.GetChunk(100000), QStringLiteral("<h1>エラー</h1>"));
}

void TestInet::boundedResponses_data() {
    QTest::addColumn<PageServer::Page>("page");
    QTest::addColumn<bool>("bodyKept");  // the page's start is there to read
    // One variable serves all rows, since each row stores its own copy. It is reset to a default
    // page in between, so that no field carries over into the next case.
    PageServer::Page page;
    page.noLength = true;
    page.endless = "<tr><td>x</td></tr>";
    QTest::newRow("endless body") << page << true;
    page = {};
    page.headers = {{"Content-Length", "10000000000"}};
    page.noLength = true;
    page.endless = "<tr><td>x</td></tr>";
    QTest::newRow("ten gigabytes announced") << page << true;
    page = {};
    // The chunk size is hexadecimal: 10000000 announces 268,435,456 bytes in a single chunk, so
    // waiting for the chunk to complete would not stop the reader early.
    page.rawHead = "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n10000000\r\n";
    page.endless = "<tr><td>x</td></tr>";
    QTest::newRow("endless chunk") << page << true;
    page = {};
    page.coding = "gzip";
    // 512 shifted left by 20 is 536,870,912 bytes of zeros, which pack into a small body. A bound
    // on received bytes alone would not catch this; the unpacked size has to be bounded as well.
    page.body = PageServer::GzipOfZeros(512LL << 20);
    QTest::newRow("gzip bomb") << page << true;
    page = {};
    page.rawHead = "HTTP/1.1 200 OK\r\nX-Long: ";
    page.endless = "a";
    // The head never ends, so no body ever begins and there is nothing to read. This is the one
    // row that expects an empty page.
    QTest::newRow("endless header") << page << false;
    page = {};
    // One complete chunk, "first", comes before a size line that goes on forever. Since "f" is a
    // valid hex digit, the line never turns malformed by its characters; the text already received
    // must still be readable.
    page.rawHead = "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nfirst\r\n";
    page.endless = "f";
    QTest::newRow("endless chunk-size line") << page << true;
}

// A peer that never stops sending, or a small body that inflates without end,
// ends the transfer once the reader's bounds are reached; the process grows
// by no more than a few times the body bound, and the page's start is read.
void TestInet::boundedResponses() {
    QFETCH(PageServer::Page, page);
    QFETCH(bool, bodyKept);
    PageServer server;
    server.setPage("/flood", page);
    const qint64 before = ResidentBytes();
    platform::Inet inet;
    inet.Execute(server.baseUrl() + QStringLiteral("flood"), QStringLiteral("GET"), QString(), Headers(server));
    QVERIFY(WaitDone(inet, 60000));
    // Measured before anything is read out, so the growth includes the body the control still
    // holds. The factor of 8 below leaves room for buffers and copies on top of the body bound
    // itself.
    const qint64 grown = ResidentBytes() - before;
    QVERIFY2(grown < 8 * platform::HttpReaderLimits().body, qPrintable(QStringLiteral("grew by %1 bytes").arg(grown)));

    const QString first = inet.GetChunk(kPageChunkBytes);
    QCOMPARE(first.isEmpty(), !bodyKept);
    qint64 kept = first.size();
    // The control is drained until a read comes back empty, so the total covers everything it
    // kept, not just the first piece.
    while (true) {
        const QString more = inet.GetChunk(kPageChunkBytes);
        if (more.isEmpty()) break;
        kept += more.size();
    }
    QVERIFY2(kept <= platform::HttpReaderLimits().body, qPrintable(QString::number(kept)));
}

void TestInet::hostileCookiesNeverSent_data() {
    QTest::addColumn<QByteArray>("setCookie");  // a Set-Cookie line's value as the server sends it
    QTest::newRow("CR") << QByteArray("bad=a\rX-Injected: 1; Path=/");
    // The length is given because a QByteArray built from a plain C string would end at the NUL
    // and lose the rest of the value.
    QTest::newRow("NUL") << QByteArray("bad=a\0X-Injected: 1; Path=/", 28);
    // The literal is split because a hex escape takes in all hex digits that follow: "\x01b" would
    // be the single byte 0x1B.
    QTest::newRow("control byte") << QByteArray("bad=a\x01" "b; Path=/");
    QTest::newRow("DEL") << QByteArray("bad=a\x7F; Path=/");
}

// A cookie the server set with a control byte in it is never replayed, so it
// can add no line to a later request; the good cookies still go.
void TestInet::hostileCookiesNeverSent() {
    QFETCH(QByteArray, setCookie);
    PageServer::Page page;
    page.body = "ok";
    page.headers = {{"Set-Cookie", "good=1; Path=/"}, {"Set-Cookie", setCookie}};
    PageServer server;
    server.setPage("/c", page);
    // As the login browser could hand one over: a line feed in the value.
    QNetworkCookie fromBrowser("browser", "a\nX-Injected: 2");
    fromBrowser.setPath(QStringLiteral("/"));
    platform::Inet::SharedCookieJar()->setCookiesFromUrl({fromBrowser}, QUrl(server.baseUrl()));

    platform::Inet inet;
    // The first answer delivers the Set-Cookie lines, so only the second request can show which of
    // them are sent back. That is why the checks below look at the second head.
    for (int i = 0; i < 2; ++i) {
        inet.Execute(server.baseUrl() + QStringLiteral("c"), QStringLiteral("GET"), QString(), Headers(server));
        QVERIFY(WaitDone(inet));
    }
    QCOMPARE(server.heads.size(), 2);
    const QByteArray head = server.heads[1];
    const QStringList lines = HeaderLinesOf(head);
    QCOMPARE(lines.mid(0, 7), Headers(server).split(QStringLiteral("\r\n")));
    // Heads are split at CRLF pairs only, so a lone CR from a cookie would stay inside this line
    // and fail the comparison, although the byte check further down lets CR through.
    QCOMPARE(lines.mid(7), QStringList{QStringLiteral("Cookie: good=1")});
    QVERIFY(!head.contains("Injected"));
    for (const char c : head.chopped(2)) {
        // Plain char may be signed, in which case bytes from 0x80 up would be negative and wrongly
        // count as below 0x20.
        const auto b = static_cast<unsigned char>(c);
        QVERIFY2((b >= 0x20 && b != 0x7F) || c == '\r' || c == '\n', qPrintable(QString::number(b)));
    }
}

// The tests need an event loop for their sockets and timers but no display, so the main function
// creates no GUI application.
QTEST_GUILESS_MAIN(TestInet)
#include "tst_inet.moc"
