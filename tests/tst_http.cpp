// The HTTP response reader and the request-head writer as plain functions:
// every response read whole, byte by byte and in uneven pieces must come out
// the same; what the reader keeps stays within its bounds; nothing a peer or a
// caller chooses can add a line to a request head.
#include "platform/HttpReader.h"
#include "platform/HttpRequestHead.h"
#include "support/PageServer.h"

#include <QRandomGenerator>
#include <QtTest>


using platform::HttpReader;
using State = platform::HttpReader::State;
using Cookies = QList<QPair<QByteArray, QByteArray>>;

// Drives the HTTP response reader and the request writer with bytes held in memory, without a
// network. Read() feeds one response to a fresh reader in chosen pieces and returns an Outcome,
// while Response() and Chunked() build the bytes and PageServer compresses bodies. Each response
// row is read whole first, and that result is then the measure for the same bytes cut in other
// ways. The request tests compare complete heads, so an additional or missing line shows at once.
// The declaration here lets a test column hold the reader's state.
Q_DECLARE_METATYPE(platform::HttpReader::State)

namespace {

// A copy of what the reader held at the end, so it can be compared after the reader itself is
// gone.
struct Outcome {
    State state = State::NeedMore;
    int status = 0;
    QByteArray body;
    bool bodyFull = false;
    // The reader's own count of the work spent looking for the end of the head; only
    // headSearchResumes() checks it.
    qsizetype searchWork = 0;
};

// Feeds `bytes` in pieces of the given sizes (the last size repeats), then
// ends the connection when `close` is set.
Outcome Read(const QByteArray& bytes, const QList<qsizetype>& pieces, bool close, bool headRequest = false,
             platform::HttpReaderLimits limits = {}) {
    HttpReader reader(headRequest, limits);
    qsizetype at = 0;
    for (qsizetype i = 0; at < bytes.size(); ++i) {
        // Sizes past the end of the list repeat the last one, and the final piece is cut to what
        // is left: 10 bytes with {1, 2, 3} go in as 1, 2, 3, 3, 1. The list must not be empty and
        // its sizes must be above zero, or the loop would not advance.
        const qsizetype n = std::min(pieces.value(i, pieces.last()), bytes.size() - at);
        // Feeding goes on even after the reader has reported an end, so the rows also test that
        // later pieces change nothing.
        reader.Feed(QByteArrayView(bytes).sliced(at, n));
        at += n;
    }
    // For a body without a length this is the only sign that it is complete; for one with a length
    // it can mean that it was cut short.
    if (close) reader.Close();
    return {reader.state(), reader.status(), reader.body(), reader.bodyFull(), reader.headSearchWork()};
}

// Each header line passed in must bring its own CR LF; the pair added here is the blank line that
// ends the head.
QByteArray Response(const QByteArray& headLines, const QByteArray& body) {
    return "HTTP/1.1 200 OK\r\n" + headLines + "\r\n" + body;
}

// Writes sizes in hex, each with an extension the reader has to skip, and a trailer after the last
// chunk. "hello" in threes becomes chunks "3;ext=1" with "hel" and "2;ext=1" with "lo", then the
// "0" line. The size must be above zero or the loop would not end.
QByteArray Chunked(const QByteArray& body, int size) {
    QByteArray out;
    for (qsizetype at = 0; at < body.size(); at += size) {
        const QByteArray chunk = body.mid(at, size);
        out += QByteArray::number(chunk.size(), 16) + ";ext=1\r\n" + chunk + "\r\n";
    }
    return out + "0\r\nTrailer: x\r\n\r\n";
}

}  // namespace

class TestHttp : public QObject {
    Q_OBJECT
private slots:
    void read_data();
    void read();
    void headerFields();
    void headSearchResumes_data();
    void headSearchResumes();
    void requestHead_data();
    void requestHead();
    void target_data();
    void target();
};

// One row for each way a body can be framed, encoded, cut short or limited. Where close is false,
// the reader must recognise the end from the bytes alone.
void TestHttp::read_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("close");        // the connection ends after the bytes
    QTest::addColumn<bool>("headRequest");
    QTest::addColumn<State>("state");
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<bool>("bodyFull");

    // The same defaults Read() uses when it is given no limits, so the rows at the bounds follow
    // along when those values change.
    const platform::HttpReaderLimits limits;
    QByteArray page;
    // Builds 67,890 bytes of numbered lines, so a lost, repeated or swapped piece changes the
    // text.
    for (int i = 0; i < 3000; ++i) page += "<tr><td>" + QByteArray::number(i) + "</td></tr>\n";
    // Gzip allows several members one after another, and their contents have to be joined.
    const QByteArray twoMembers = PageServer::Gzip("first|") + PageServer::Gzip("second");
    // A wrong check sum is found only after the whole page was inflated.
    QByteArray badCheck = PageServer::Gzip(page);
    // The last eight bytes of a gzip member are its check sum and its length, four bytes each, so
    // this changes the first byte of the check sum.
    badCheck[badCheck.size() - 8] = char(badCheck[badCheck.size() - 8] ^ 0x55);

    // Puts the two flags that few rows need at the end with defaults; the order in its body must
    // match the columns above.
    auto row = [](const char* name, const QByteArray& bytes, bool close, State state, int status,
                  const QByteArray& body, bool headRequest = false, bool bodyFull = false) {
        QTest::newRow(name) << bytes << close << headRequest << state << status << body << bodyFull;
    };
    row("content length", Response("Content-Length: 5\r\n", "hello"), false, State::Done, 200, "hello");
    row("bytes after the body are not read", Response("Content-Length: 5\r\n", "helloHTTP/1.1 500"), false, State::Done,
        200, "hello");
    // Five of ten announced bytes arrived: the state is Broken, but what came stays readable.
    row("content length cut short", Response("Content-Length: 10\r\n", "hello"), true, State::Broken, 200, "hello");
    row("no length: to the end of the connection", Response("", page), true, State::Done, 200, page);
    // The same bytes as the row before, only without the close, so the page is there but the
    // reader cannot know that it is complete.
    row("no length, still open", Response("", page), false, State::NeedMore, 200, page);
    row("chunked with extensions and trailer", Response("Transfer-Encoding: chunked\r\n", Chunked(page, 777)), false,
        State::Done, 200, page);
    // Following the length of 3 would cut the page short. This row and the next put the two
    // headers in either order, since the reader must not depend on which comes first.
    row("chunked wins over a length before it",
        Response("Content-Length: 3\r\nTransfer-Encoding: chunked\r\n", Chunked(page, 1000)), false, State::Done, 200, page);
    row("chunked wins over a length after it",
        Response("Transfer-Encoding: chunked\r\nContent-Length: 3\r\n", Chunked(page, 1000)), false, State::Done, 200, page);
    // "zz" is no hex number, so the reader stops there and keeps the chunk before it.
    row("bad chunk size keeps what came",
        Response("Transfer-Encoding: chunked\r\n", "5\r\nhello\r\nzz\r\nworld\r\n0\r\n\r\n"), false, State::Broken, 200,
        "hello");
    row("chunked cut short", Response("Transfer-Encoding: chunked\r\n", "5\r\nhel"), true, State::Broken, 200, "hel");
    // Statuses 100 and 102 are interim heads without a body; the status reported must be that of
    // the final response after them.
    row("interim answers passed over",
        "HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 102 Processing\r\nX: 1\r\n\r\n" +
            Response("Content-Length: 2\r\n", "ok"),
        false, State::Done, 200, "ok");
    // A 204 has no body whatever its headers say, so waiting for the five announced bytes would
    // never end.
    row("no content", "HTTP/1.1 204 No Content\r\nContent-Length: 5\r\n\r\n", false, State::Done, 204, "");
    row("not modified", "HTTP/1.1 304 Not Modified\r\n\r\n", false, State::Done, 304, "");
    row("empty body", Response("Content-Length: 0\r\n", ""), false, State::Done, 200, "");
    // The answer to a HEAD request states the length a body would have, but none follows.
    row("head request", Response("Content-Length: 5\r\n", ""), false, State::Done, 200, "", true);
    row("error status is a page", "HTTP/1.1 500 Error\r\nContent-Length: 4\r\n\r\noops", false, State::Done, 500, "oops");
    // Content-Length counts the compressed bytes, not those of the page.
    row("gzip", Response("Content-Encoding: gzip\r\nContent-Length: " +
                             QByteArray::number(PageServer::Gzip(page).size()) + "\r\n",
                         PageServer::Gzip(page)),
        false, State::Done, 200, page);
    row("x-gzip, chunked", Response("Content-Encoding: X-GZIP\r\nTransfer-Encoding: chunked\r\n",
                                    Chunked(PageServer::Gzip(page), 333)),
        false, State::Done, 200, page);
    // Servers send two forms under the name "deflate", with the zlib wrapper and without it; this
    // row and the next require both to work.
    row("deflate as zlib", Response("Content-Encoding: deflate\r\n", PageServer::Zlib(page)), true, State::Done, 200, page);
    row("deflate raw", Response("Content-Encoding: deflate\r\n", PageServer::RawDeflate(page)), true, State::Done, 200,
        page);
    row("two gzip members", Response("Content-Encoding: gzip\r\n", twoMembers), true, State::Done, 200, "first|second");
    // The bad check sum turns up when the page has already been inflated, so the page is kept and
    // the response still counts as done. The bytes after it must not be added to the body.
    row("broken gzip keeps what was inflated", Response("Content-Encoding: gzip\r\n", badCheck + "more"), true,
        State::Done, 200, page);
    // Status 0 shows that no complete head was seen, although the status line itself had arrived.
    row("no head before the end", "HTTP/1.1 200 OK\r\nContent-Le", true, State::Broken, 0, "");

    // Bounds: the head, a size line and the body.
    const QByteArray longHead = Response("X-Long: " + QByteArray(limits.head, 'a') + "\r\n", "ok");
    row("head over its bound", longHead, false, State::Broken, 0, "");
    const QByteArray headAtBound = "HTTP/1.1 200 OK\r\nContent-Length: 2\r\nX: ";
    // Fills the head to exactly its bound: the prefix is 39 bytes and the closing CR LF pairs are
    // 4, so limits.head - 43 letters go in between.
    row("head just within its bound",
        headAtBound + QByteArray(limits.head - headAtBound.size() - 4, 'a') + "\r\n\r\nok", false, State::Done, 200, "ok");
    // Each "f" is a valid hex digit and no line end follows, so only the bound on the line's
    // length can stop the reader from collecting more.
    row("endless size line", Response("Transfer-Encoding: chunked\r\n", "5\r\nhello\r\n" + QByteArray(limits.line, 'f')),
        false, State::Broken, 200, "hello");
    const QByteArray xs(limits.body, 'x');
    // Reaching the bound ends the response as Done with bodyFull set, not as Broken, and without
    // waiting for the rest of the announced length.
    row("body at its bound", Response("Content-Length: 99999999999\r\n", xs + "12345"), false, State::Done, 200, xs,
        false, true);
    row("body to the end of the connection at its bound", Response("", xs + "1"), false, State::Done, 200, xs, false,
        true);
    // A small response that inflates to 256 MiB of zeros; inflating has to stop at the bound and
    // not after the whole output has been produced.
    row("gzip bomb stops at the bound", Response("Content-Encoding: gzip\r\n", PageServer::GzipOfZeros(256LL << 20)), false,
        State::Done, 200, QByteArray(limits.body, '\0'), false, true);
    // The chunk size is the largest signed 64-bit number, so any sum made with it could overflow.
    // The body bound has to take effect long before that.
    row("huge chunk stops at the bound",
        Response("Transfer-Encoding: chunked\r\n", "7fffffffffffffff\r\n" + QByteArray(limits.body, 'y')), false,
        State::Done, 200, QByteArray(limits.body, 'y'), false, true);
}

void TestHttp::read() {
    QFETCH(QByteArray, bytes);
    QFETCH(bool, close);
    QFETCH(bool, headRequest);
    QFETCH(State, state);
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    QFETCH(bool, bodyFull);

    // One byte more than there is, so everything goes in as a single piece.
    const Outcome whole = Read(bytes, {bytes.size() + 1}, close, headRequest);
    QCOMPARE(whole.state, state);
    QCOMPARE(whole.status, status);
    QCOMPARE(whole.bodyFull, bodyFull);
    // Compares without QCOMPARE so that a failure prints two sizes and not bodies that may run to
    // megabytes.
    QVERIFY2(whole.body == body, qPrintable(QStringLiteral("%1 bytes, not %2").arg(whole.body.size()).arg(body.size())));

    // The same in any pieces.
    QRandomGenerator random(7);
    // A fixed seed gives the same uneven sizes on each run, so a failure can be repeated. The
    // one-, two- and three-byte pieces split every CR LF and size line somewhere.
    QList<QList<qsizetype>> splits = {{1}, {2}, {3}, {4095}, {1, 2, 3, 5, 8, 13, 21, 34, 55}};
    QList<qsizetype> uneven;
    // The upper end is exclusive, so the pieces are 1 to 19,999 bytes long.
    for (int i = 0; i < 200; ++i) uneven << random.bounded(1, 20000);
    splits << uneven;
    for (const QList<qsizetype>& pieces : splits) {
        // Byte by byte through megabytes is slow for no gain; small pieces are
        // tried on the smaller rows.
        if (pieces.last() < 4 && bytes.size() > 2000000) continue;
        const Outcome split = Read(bytes, pieces, close, headRequest);
        // Measured against the whole read, which has already been matched with the row, so a
        // failure here points to the splitting.
        QCOMPARE(split.state, whole.state);
        QCOMPARE(split.status, whole.status);
        QCOMPARE(split.bodyFull, whole.bodyFull);
        QVERIFY2(split.body == whole.body, qPrintable(QStringLiteral("pieces of %1").arg(pieces.first())));
    }
}

// One head with untidy lines shows the rules: blanks around name and value are trimmed, and lines
// without a colon or without a name are dropped.
void TestHttp::headerFields() {
    HttpReader reader;
    reader.Feed("HTTP/1.1 302 Found\r\n  Location :  /there  \r\nSet-Cookie: a=1\r\nset-cookie: b=2\r\nno colon\r\n"
                ": no name\r\nContent-Length: 0\r\n\r\n");
    QCOMPARE(reader.state(), State::Done);
    QVERIFY(reader.headDone());
    QCOMPARE(reader.status(), 302);
    QCOMPARE(reader.header("location"), QByteArray("/there"));
    // Of two headers with the same name the single lookup returns the first, whatever the case of
    // the names.
    QCOMPARE(reader.header("SET-COOKIE"), QByteArray("a=1"));
    QCOMPARE(reader.header("missing"), QByteArray());
    // The full list keeps repeats, their order and the names as they were written.
    const QList<QPair<QByteArray, QByteArray>> expected = {
        {"Location", "/there"}, {"Set-Cookie", "a=1"}, {"set-cookie", "b=2"}, {"Content-Length", "0"}};
    QCOMPARE(reader.headers(), expected);
    // Once ended, further bytes change nothing.
    QCOMPARE(reader.Feed("HTTP/1.1 200 OK\r\n\r\n"), State::Done);
    // A reader that started on the second response would now say 200.
    QCOMPARE(reader.status(), 302);
}

void TestHttp::headSearchResumes_data() {
    QTest::addColumn<int>("piece");
    QTest::newRow("byte by byte") << 1;
    QTest::newRow("two bytes") << 2;
    QTest::newRow("pieces of 1000") << 1000;
}

// A long head that arrives in small pieces is searched once, not from its
// start again at every piece.
void TestHttp::headSearchResumes() {
    QFETCH(int, piece);
    // About 200,000 bytes of head, so the row passes only while the default head bound is larger
    // than that.
    const QByteArray head = "HTTP/1.1 200 OK\r\nX-Long: " + QByteArray(200000, 'a') + "\r\nContent-Length: 2\r\n\r\nok";
    const Outcome outcome = Read(head, {piece}, false);
    QCOMPARE(outcome.state, State::Done);
    QCOMPARE(outcome.body, QByteArray("ok"));
    // Four times the input is about 800,000 steps. Starting over at each single byte would take
    // some 20 thousand million, so the bound separates the two clearly without measuring time.
    QVERIFY2(outcome.searchWork <= 4 * head.size(), qPrintable(QString::number(outcome.searchWork)));
}

// Each row gives the parts of a request and the exact bytes expected. Where "Host: host.example"
// appears, it comes from the host that requestHead() sets, because the row's own block names none.
void TestHttp::requestHead_data() {
    QTest::addColumn<QByteArray>("method");
    QTest::addColumn<QByteArray>("target");
    QTest::addColumn<QString>("headers");
    QTest::addColumn<Cookies>("cookies");
    QTest::addColumn<qsizetype>("payloadSize");
    QTest::addColumn<QByteArray>("head");

    const QString block = QStringLiteral("Accept: */*\r\nHost: example.jp:8080\r\nDNT: 1");
    // The target goes out unchanged, "#c" and the escape included, and the block's own Host line
    // stays where it was written.
    QTest::newRow("the block as written, in order")
        << QByteArray("GET") << QByteArray("/a?b=%7E#c") << block << Cookies{} << qsizetype(0)
        << QByteArray("GET /a?b=%7E#c HTTP/1.1\r\nAccept: */*\r\nHost: example.jp:8080\r\nDNT: 1\r\n\r\n");
    QTest::newRow("host added when the block has none")
        << QByteArray("GET") << QByteArray("/") << QStringLiteral("Accept: */*") << Cookies{} << qsizetype(0)
        << QByteArray("GET / HTTP/1.1\r\nAccept: */*\r\nHost: host.example\r\n\r\n");
    QTest::newRow("lines without a name dropped, blanks trimmed")
        << QByteArray("GET") << QByteArray("/") << QStringLiteral("no colon\r\n: empty\r\n  X-A  :  1  \r\n\r\n")
        << Cookies{} << qsizetype(0) << QByteArray("GET / HTTP/1.1\r\nX-A: 1\r\nHost: host.example\r\n\r\n");
    // The cookies share one line, joined by "; " in the order given.
    QTest::newRow("cookies after the block")
        << QByteArray("GET") << QByteArray("/") << block << Cookies{{"sid", "abc"}, {"fresh", "1"}} << qsizetype(0)
        << QByteArray("GET / HTTP/1.1\r\nAccept: */*\r\nHost: example.jp:8080\r\nDNT: 1\r\nCookie: sid=abc; fresh=1\r\n\r\n");
    // A POST states its length even when it is 0, unlike the GET rows, which have none.
    QTest::newRow("post gets a length")
        << QByteArray("POST") << QByteArray("/login") << QStringLiteral("Accept: */*") << Cookies{} << qsizetype(0)
        << QByteArray("POST /login HTTP/1.1\r\nAccept: */*\r\nHost: host.example\r\nContent-Length: 0\r\n\r\n");
    QTest::newRow("a body gets a length")
        << QByteArray("PUT") << QByteArray("/x") << QStringLiteral("Accept: */*") << Cookies{} << qsizetype(12)
        << QByteArray("PUT /x HTTP/1.1\r\nAccept: */*\r\nHost: host.example\r\nContent-Length: 12\r\n\r\n");
    // The block's own length is recognised in lower case too, so no second Content-Length is
    // added.
    QTest::newRow("the block's length is kept")
        << QByteArray("POST") << QByteArray("/x") << QStringLiteral("content-length: 3") << Cookies{} << qsizetype(3)
        << QByteArray("POST /x HTTP/1.1\r\ncontent-length: 3\r\nHost: host.example\r\n\r\n");
    // The second byte of 表 in CP932 is 5C, the backslash, and has to go out as it is.
    QTest::newRow("block text in CP932")
        << QByteArray("GET") << QByteArray("/") << QStringLiteral("X-Name: 表") << Cookies{} << qsizetype(0)
        << QByteArray("GET / HTTP/1.1\r\nX-Name: \x95\x5C\r\nHost: host.example\r\n\r\n");

    // Hostile values: nothing may end a line early or add one.
    for (const char* bad : {"a\rInjected: 1", "a\nInjected: 1", "a\r\nInjected: 1", "a\x01", "a\x7F", "a\tb"}) {
        // Percent-encoding makes the control characters visible in the row's name. In each of
        // these rows the whole cookie is left out, not repaired, and the one after it is still
        // sent.
        QTest::newRow(qPrintable(QStringLiteral("cookie value %1").arg(QString::fromLatin1(bad).toUtf8().toPercentEncoding())))
            << QByteArray("GET") << QByteArray("/") << QStringLiteral("Accept: */*")
            << Cookies{{"bad", bad}, {"sid", "abc"}} << qsizetype(0)
            << QByteArray("GET / HTTP/1.1\r\nAccept: */*\r\nHost: host.example\r\nCookie: sid=abc\r\n\r\n");
    }
    // The length of 13 carries the text past its NUL: "a", the NUL and eleven more characters.
    QTest::newRow("cookie value with NUL")
        << QByteArray("GET") << QByteArray("/") << QStringLiteral("Accept: */*")
        << Cookies{{"bad", QByteArray("a\0Injected: 1", 13)}, {"sid", "abc"}} << qsizetype(0)
        << QByteArray("GET / HTTP/1.1\r\nAccept: */*\r\nHost: host.example\r\nCookie: sid=abc\r\n\r\n");
    // The only cookie is dropped, so no empty Cookie line may remain.
    QTest::newRow("cookie name with CR")
        << QByteArray("GET") << QByteArray("/") << QStringLiteral("Accept: */*") << Cookies{{"b\rX: 1", "v"}}
        << qsizetype(0) << QByteArray("GET / HTTP/1.1\r\nAccept: */*\r\nHost: host.example\r\n\r\n");
    // In the header block a lone CR or a NUL becomes a blank, so the text after it stays inside
    // the same header's value.
    QTest::newRow("block with a lone CR and NUL")
        << QByteArray("GET") << QByteArray("/") << QStringLiteral("X-A: 1\rX-B: 2\r\nX-C: 3") + QChar(0) + QStringLiteral("X-D")
        << Cookies{} << qsizetype(0) << QByteArray("GET / HTTP/1.1\r\nX-A: 1 X-B: 2\r\nX-C: 3 X-D\r\nHost: host.example\r\n\r\n");
    // The method loses blanks, slashes, colons and line ends, which joins what is left into one
    // word. The target keeps its content, but the blank, CR and LF become %20, %0D and %0A.
    QTest::newRow("method and target cannot break the request line")
        << QByteArray("GET / HTTP/1.1\r\nX: 1\r\n") << QByteArray("/a b\r\nX: 2") << QString() << Cookies{} << qsizetype(0)
        << QByteArray("GETHTTP1.1X1 /a%20b%0D%0AX:%202 HTTP/1.1\r\nHost: host.example\r\n\r\n");
}

void TestHttp::requestHead() {
    QFETCH(QByteArray, method);
    QFETCH(QByteArray, target);
    QFETCH(QString, headers);
    QFETCH(Cookies, cookies);
    QFETCH(qsizetype, payloadSize);
    QFETCH(QByteArray, head);
    platform::RequestHeadParts parts;
    parts.method = method;
    parts.target = target;
    // Used only when the block has no Host line of its own.
    parts.host = QStringLiteral("host.example");
    parts.headers = headers;
    parts.cookies = cookies;
    parts.payloadSize = payloadSize;
    QCOMPARE(platform::WriteRequestHead(parts), head);
}

// Addresses with the path to send and the Host value; for those that are refused, both are empty
// and not compared.
void TestHttp::target_data() {
    QTest::addColumn<QString>("address");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<QByteArray>("path");
    QTest::addColumn<QString>("host");  // the Host line's value

    // The address is already encoded, so nothing in it may be decoded, normalised or escaped a
    // second time, not even the lone "%" or the backslash.
    QTest::newRow("encoder's bytes kept")
        << QStringLiteral("http://127.0.0.1:8080/free/search_result.php?&keybord_name=%83%7E%B1%41+C#&x=100%&y=\\^|")
        << true << QByteArray("/free/search_result.php?&keybord_name=%83%7E%B1%41+C#&x=100%&y=\\^|")
        << QStringLiteral("127.0.0.1:8080");
    // Text outside ASCII is escaped by its CP932 bytes, so あ becomes %82%A0 and not the three
    // bytes of UTF-8.
    QTest::newRow("controls, blanks and wide text escaped")
        << QStringLiteral("http://h/z=a b\r\nX: 1&w=あ") << true << QByteArray("/z=a%20b%0D%0AX:%201&w=%82%A0")
        << QStringLiteral("h");
    QTest::newRow("no path") << QStringLiteral("https://example.jp") << true << QByteArray("/")
                             << QStringLiteral("example.jp");
    // A slash is put before the query, since a request target has to start with one. The scheme is
    // recognised in capitals too.
    QTest::newRow("query without a path") << QStringLiteral("HTTP://example.jp?a=1") << true << QByteArray("/?a=1")
                                          << QStringLiteral("example.jp");
    // 443 is the default port of https and is left out, while the 8080 and 81 in other rows are
    // kept.
    QTest::newRow("scheme's own port left out") << QStringLiteral("https://example.jp:443/x") << true
                                                << QByteArray("/x") << QStringLiteral("example.jp");
    // The brackets stay, because without them the port could not be told from the address.
    QTest::newRow("IPv6") << QStringLiteral("http://[::1]:81/") << true << QByteArray("/") << QStringLiteral("[::1]:81");
    QTest::newRow("not http") << QStringLiteral("ftp://example.jp/") << false << QByteArray() << QString();
    QTest::newRow("no host") << QStringLiteral("http:///x") << false << QByteArray() << QString();
    QTest::newRow("no scheme") << QStringLiteral("example.jp/x") << false << QByteArray() << QString();
}

void TestHttp::target() {
    QFETCH(QString, address);
    QFETCH(bool, ok);
    QFETCH(QByteArray, path);
    QFETCH(QString, host);
    const platform::RequestTarget target = platform::ParseRequestTarget(address);
    QCOMPARE(target.ok, ok);
    // Nothing else in a refused target is defined by these rows, so the test ends here.
    if (!ok) return;
    QCOMPARE(target.path, path);
    QCOMPARE(platform::HostLine(target), host);
}

// Runs without an application object, which is enough because nothing tested here needs an event
// loop.
QTEST_APPLESS_MAIN(TestHttp)
#include "tst_http.moc"
