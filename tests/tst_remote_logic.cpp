// The remote control's pure parts: request framing, the response, URL decoding
// and the form values, the page against golden copies, the HTTP date and the
// time-zone record under several zones, and the address choice.
#include "platform/Cp932.h"
#include "remote/RequestFraming.h"
#include "remote/Connection.h"
#include "remote/PageCache.h"
#include "remote/RequestParams.h"
#include "remote/SenderCheck.h"
#include "remote/WebPorts.h"
#include "remote/cTimeZone.h"
#include "remote/modGetIP.h"
#include "remote/modWebGeneral.h"
#include "remote/modWebPages.h"
#include "remote/modebURLDecode.h"

#include <QFile>
#include <QLocale>
#include <QTcpServer>
#include <QtTest>
#include <algorithm>
#include <clocale>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <vector>

using remote::FrameStatus;

namespace {

// Expected bytes are written as readable characters and converted here, so a row can speak of
// CP932 bytes without spelling them out. Lengths in the tables count these bytes, not characters:
// "あA" is two characters but three bytes.
QByteArray Sjis(const QString& text) {
    return platform::ToCp932(text);
}

// Besides real UTC moments, the time-zone rows use this for local wall-clock readings: the digits
// of the local clock are stored as if they were UTC. 21:00 in Tokyo is therefore written Utc(2026,
// 7, 1, 21, 0, 0), and the comparison does not depend on the zone the test runs in.
QDateTime Utc(int y, int mo, int d, int h, int mi, int s) {
    return QDateTime(QDate(y, mo, d), QTime(h, mi, s), Qt::UTC);
}

// Epoch seconds are what the cTimeZone constructor takes, so a row can pin the moment it examines
// instead of depending on today's season.
qint64 UtcSeconds(int y, int mo, int d, int h, int mi, int s) {
    return Utc(y, mo, d, h, mi, s).toSecsSinceEpoch();
}

// The zone of the process for one check, restored afterwards.
class ZoneScope {
public:
    // Both members are read before TZ is overwritten, since initialisers run ahead of the body.
    // The tzset call makes the C library take up the new value at once; the environment variable
    // alone might not reach zone data it has already loaded.
    explicit ZoneScope(const QByteArray& zone) : m_old(qgetenv("TZ")), m_had(qEnvironmentVariableIsSet("TZ")) {
        qputenv("TZ", zone);
        tzset();
    }
    // Runs on each way out of a test, including the early return that a failing QCOMPARE makes, so
    // one failed row does not leave its zone behind for the next.
    ~ZoneScope() {
        if (m_had)
            qputenv("TZ", m_old);
        else
            qunsetenv("TZ");
        // Needed after either branch: the C library would otherwise go on with the zone of the
        // finished check although TZ has changed back.
        tzset();
    }

private:
    QByteArray m_old;
    // qgetenv gives an empty array both for an unset variable and for an empty one. This flag
    // tells the two apart, so a TZ that was absent is removed again rather than set to an empty
    // string.
    bool m_had;
};

// One flag drives the key layout, the title switch and the prefix switch together, so the two
// golden pages cover both sides of all three. The texts are the same in both states and hold <, >,
// & and double quotes wherever the page prints user data, so a place that skips escaping shows up
// in the comparison.
modWebPages::RemotePageState SampleState(bool kana) {
    modWebPages::RemotePageState state;
    state.kanaMode = kana;
    state.searchText = QStringLiteral("<あ>&\"");
    state.titleSearch = kana;
    state.prefixMatch = kana;
    // The lines mix markup characters with a leading note mark and a leading ideographic space, so
    // trimming or lost characters at the start of a hit would also change the page. pageShared
    // relies on index 1 being "A < B > C", which it changes in one letter.
    state.hits = {QStringLiteral("♪さくら [歌手]"), QStringLiteral("A < B > C"), QStringLiteral("Tom & \"Jerry\""),
                  QStringLiteral("\u3000ふつう")};
    state.nextSong = QStringLiteral("次の \"歌\" & <曲>");
    state.queue = {QStringLiteral("一曲目 <1>"), QStringLiteral("二曲目 & \"2\"")};
    return state;
}

}  // namespace

// Runs the pure functions of the remote control against tables of rows. Qt Test calls each private
// slot as a test; where a slot of the same name ending in _data exists, it runs first and fills
// the table, and the test slot then runs once per row, fetching columns by name. A column name
// must therefore match in both slots, and so must its type. The class has no fields, so rows share
// nothing through it; process-wide settings such as TZ and the locale are put back by the tests
// that change them.
class TestRemoteLogic : public QObject {
    Q_OBJECT

private slots:
    void framing_data();
    void framing();
    void everySplitOfAPost();
    void lengthValue_data();
    void lengthValue();
    void servedPaths_data();
    void servedPaths();
    void response_data();
    void response();
    void answerPieces_data();
    void answerPieces();
    void senderLines_data();
    void senderLines();
    void ownHost_data();
    void ownHost();
    void sender_data();
    void sender();

    void urlDecodeBytes_data();
    void urlDecodeBytes();
    void urlDecodeEmptyLeavesArray();
    void decodeText_data();
    void decodeText();
    void requestValues_data();
    void requestValues();

    void typing_data();
    void typing();
    void typingBound_data();
    void typingBound();
    void pageGolden_data();
    void pageGolden();
    void pageEmptyLists();
    void htmlEscape_data();
    void htmlEscape();
    void pageShared_data();
    void pageShared();

    void httpDateFormat_data();
    void httpDateFormat();
    void httpDateInJapaneseLocale();
    void timeZone_data();
    void timeZone();
    void timeZoneNowMatchesClock_data();
    void timeZoneNowMatchesClock();
    void systemTimeRule_data();
    void systemTimeRule();
    void trimNull_data();
    void trimNull();

    void reachableAddress_data();
    void reachableAddress();
    void addressOfThisMachine();
    void freePorts_data();
    void freePorts();
};

// The path, params and served columns count only in rows whose status is Complete; in the others
// they are fillers that framing() does not read. A new row for an unfinished or oversized request
// can leave them empty.
void TestRemoteLogic::framing_data() {
    QTest::addColumn<QByteArray>("received");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("params");
    QTest::addColumn<bool>("served");

    // The enum values travel as int in the table, and framing() casts its result the same way
    // before comparing.
    const int inc = int(FrameStatus::Incomplete), done = int(FrameStatus::Complete), big = int(FrameStatus::TooLarge);
    const QString page = QStringLiteral("/karaoke.asp");

    // A bare "/" is answered with the karaoke page, so the expected path is the page's and not the
    // one that was sent. The favicon, the "BREW /pot" and the differently cased path below end the
    // same way: a path that does not hold "/karaoke.asp" in exactly this case is replaced by it.
    QTest::newRow("GET / in one piece") << QByteArray("GET / HTTP/1.1\r\nHost: a\r\n\r\n") << done << page << QString() << true;
    QTest::newRow("GET headers not ended") << QByteArray("GET / HTTP/1.1\r\nHost: a\r\n") << inc << QString() << QString() << false;
    QTest::newRow("favicon") << QByteArray("GET /favicon.ico HTTP/1.1\r\n\r\n") << done << page << QString() << true;
    QTest::newRow("path rule is case-sensitive") << QByteArray("GET /Karaoke.ASP HTTP/1.1\r\n\r\n") << done << page
                                                 << QString() << true;
    // This path does contain the page's name and so is kept as sent, but its ending marks it as
    // unserved. Complete and served are separate answers: the request is whole, yet it gets no
    // page.
    QTest::newRow("karaoke.asp.old unanswered")
        << QByteArray("GET /karaoke.asp.old HTTP/1.1\r\n\r\n") << done << QStringLiteral("/karaoke.asp.old") << QString() << false;
    QTest::newRow("query kept in path") << QByteArray("GET /karaoke.asp?B3=a+b HTTP/1.1\r\n\r\n") << done
                                        << QStringLiteral("/karaoke.asp?B3=a+b") << QString() << true;
    // The path has to stop at the end of the request line as well as at a space. Looking for the
    // next space alone would run on into "Host: a" and take header text into the query.
    QTest::newRow("no space after path")
        << QByteArray("GET /karaoke.asp?B3=x\r\nHost: a b\r\n\r\n") << done << QStringLiteral("/karaoke.asp?B3=x") << QString() << true;
    QTest::newRow("method in lower case") << QByteArray("get /karaoke.asp HTTP/1.0\r\n\r\n") << done << page << QString() << true;
    // The word "post" stands in the path, the query and a header here, so the method must be
    // judged from the start of the request and not by searching for the word.
    QTest::newRow("post inside a GET") << QByteArray("GET /post/karaoke.asp?x=post HTTP/1.1\r\nX-Post: post\r\n\r\n")
                                       << done << QStringLiteral("/post/karaoke.asp?x=post") << QString() << true;
    // A GET is complete at its blank line. If the 50 declared bytes were waited for, this request
    // would stay Incomplete and the client would get no answer.
    QTest::newRow("GET ignores its Content-Length")
        << QByteArray("GET / HTTP/1.1\r\nContent-Length: 50\r\n\r\n") << done << page << QString() << true;
    // For a GET the received bytes must end with the blank line. The three bytes after it make the
    // same request Incomplete when it is seen in one piece.
    QTest::newRow("GET with text after the blank line waits")
        << QByteArray("GET / HTTP/1.1\r\n\r\nxyz") << inc << QString() << QString() << false;
    // The query is dropped for a method other than GET or POST: the path is the plain page and
    // params are empty, so a HEAD cannot carry a button press.
    QTest::newRow("HEAD answered without parameters")
        << QByteArray("HEAD /karaoke.asp?B3=x HTTP/1.1\r\n\r\n") << done << page << QString() << true;
    QTest::newRow("unknown method") << QByteArray("BREW /pot HTTP/1.1\r\n\r\n") << done << page << QString() << true;

    // Shared by the four rows below. It declares 10 body bytes: "B3=Clear&" is 9 and waits,
    // "B3=Clear&R" is 10 and completes, and the 14 bytes of "B3=Clear&R1=V1" complete with the
    // surplus kept in params.
    const QByteArray post = "POST /karaoke.asp HTTP/1.1\r\nHost: a\r\nContent-Length: 10\r\n\r\n";
    QTest::newRow("POST headers only") << post << inc << QString() << QString() << false;
    QTest::newRow("POST 9 of 10 bytes") << post + "B3=Clear&" << inc << QString() << QString() << false;
    QTest::newRow("POST 10 of 10 bytes") << post + "B3=Clear&R" << done << page << QStringLiteral("B3=Clear&R") << true;
    QTest::newRow("POST more than declared")
        << post + "B3=Clear&R1=V1" << done << page << QStringLiteral("B3=Clear&R1=V1") << true;
    // Taken with the next row this shows the rule for a POST: at least one body byte is required
    // even when the length is 0 or absent. With a length of 0 and nothing after the blank line the
    // request keeps waiting.
    QTest::newRow("POST empty body never complete")
        << QByteArray("POST /karaoke.asp HTTP/1.1\r\nContent-Length: 0\r\n\r\n") << inc << QString() << QString() << false;
    QTest::newRow("POST without length, with body")
        << QByteArray("POST / HTTP/1.1\r\n\r\nB3=x") << done << page << QStringLiteral("B3=x") << true;
    // The body is 8 bytes against a declared 3, so it is complete, and the spaces on both sides
    // are then removed. The row after it shows that this trimming is of spaces alone: a closing CR
    // LF stays in params and is dealt with later by ReadRequestValues.
    QTest::newRow("POST body trimmed of spaces")
        << QByteArray("post / HTTP/1.1\r\ncontent-length: 3\r\n\r\n  B3=x  ") << done << page << QStringLiteral("B3=x") << true;
    QTest::newRow("POST body keeps its CR LF")
        << QByteArray("POST / HTTP/1.1\r\nContent-Length: 6\r\n\r\nB3=x\r\n") << done << page << QStringLiteral("B3=x\r\n") << true;
    // Three body bytes against a length of 4. Were the upper-case name not recognised, the length
    // would read as 0 and the request would wrongly count as complete.
    QTest::newRow("length name in any case")
        << QByteArray("POST / HTTP/1.1\r\nCONTENT-LENGTH:  4\r\n\r\nB3=") << inc << QString() << QString() << false;
    // The digit 1 may be the first of several, and the blank line has not come, so nothing can be
    // decided yet.
    QTest::newRow("length line not ended yet")
        << QByteArray("POST / HTTP/1.1\r\nContent-Length: 1") << inc << QString() << QString() << false;
    // The minus sign is not a digit, so reading stops before any digit and yields 0; the body of
    // one or more bytes then completes the request. The "abc" row reaches 0 in the same way.
    QTest::newRow("negative length reads as 0")
        << QByteArray("POST / HTTP/1.1\r\nContent-Length: -5\r\n\r\nB3=x") << done << page << QStringLiteral("B3=x") << true;
    QTest::newRow("non-numeric length reads as 0")
        << QByteArray("POST / HTTP/1.1\r\nContent-Length: abc\r\n\r\nB") << done << page << QStringLiteral("B") << true;
    // Two characters, four bytes in CP932. Counting characters would give 2 and leave this request
    // waiting; the next row has one character, two of the four bytes, and must wait.
    QTest::newRow("length counts CP932 bytes")
        << QByteArray("POST / HTTP/1.1\r\nContent-Length: 4\r\n\r\n") + Sjis(QStringLiteral("あい")) << done << page
        << QStringLiteral("あい") << true;
    QTest::newRow("half a double-byte body waits")
        << QByteArray("POST / HTTP/1.1\r\nContent-Length: 4\r\n\r\n") + Sjis(QStringLiteral("あ")) << inc << QString()
        << QString() << false;
    // The second byte of 表 in CP932 is 0x5C, the code of a backslash, so the path must be decoded
    // as double-byte text and not byte by byte.
    QTest::newRow("path in the code page")
        << QByteArray("GET /karaoke.asp?B3=") + Sjis(QStringLiteral("表")) + " HTTP/1.1\r\n\r\n" << done
        << QStringLiteral("/karaoke.asp?B3=表") << QString() << true;

    // The size is passed because the first byte is NUL, at which a constructor without a size
    // would stop and leave an empty array.
    QTest::newRow("garbage") << QByteArray("\x00\xff\xfe\x81garbage\r\n", 14) << inc << QString() << QString() << false;
    // Bytes that form no known method still count as a complete request once they end in a blank
    // line, and are answered with the page like an unknown method.
    QTest::newRow("garbage ending in a blank line")
        << QByteArray("\x00\xff\x81\r\n\r\n", 7) << done << page << QString() << true;
    // The answer comes from the declared length alone: four body bytes have arrived, and the
    // request is refused without waiting for the rest.
    QTest::newRow("length of 10^12") << QByteArray("POST / HTTP/1.1\r\nContent-Length: 1000000000000\r\n\r\nB3=x")
                                     << big << QString() << QString() << false;
    // The number does not fit in 64 bits. A parser that wrapped could come out at a small or
    // negative length and call the request complete; it has to stay above the limit instead.
    // lengthValue checks the same property on ReadLength directly.
    QTest::newRow("length of 10^40 does not wrap")
        << QByteArray("POST / HTTP/1.1\r\nContent-Length: 10000000000000000000000000000000000000000\r\n\r\nB") << big
        << QString() << QString() << false;
    // No line end arrives in 3 MiB, so the size limit has to apply while the headers are still
    // open; otherwise the buffer could grow without end.
    QTest::newRow("several megabytes") << QByteArray("GET /") + QByteArray(3 * 1024 * 1024, 'a') << big << QString()
                                       << QString() << false;
    // The counterpart to the row above: a request of 100018 bytes is still accepted. Its path does
    // not contain the page's name, so it is replaced by the page.
    QTest::newRow("path of 100000 characters")
        << QByteArray("GET /") + QByteArray(100000, 'b') + " HTTP/1.1\r\n\r\n" << done << page << QString() << true;
}

// Two checks per row: the whole request at once against the table, then the same bytes in pieces
// against a scan that starts afresh.
void TestRemoteLogic::framing() {
    QFETCH(QByteArray, received);
    QFETCH(int, status);
    QFETCH(QString, path);
    QFETCH(QString, params);
    QFETCH(bool, served);
    remote::FramedRequest request;
    QCOMPARE(int(remote::FrameRequest(received, &request)), status);
    if (status == int(FrameStatus::Complete)) {
        QCOMPARE(request.path, path);
        QCOMPARE(request.params, params);
        QCOMPARE(request.served, served);
    }

    // The bytes as a connection gets them, in pieces, the scan kept between
    // them: every answer is that of a fresh scan of the bytes so far, up to
    // the first that is not Incomplete (where the server stops).
    for (const qsizetype piece : {qsizetype(1), qsizetype(7), qsizetype(4096)}) {
        // A view lets each prefix be passed on without copying, which matters for the row of 3 MiB
        // fed one byte at a time. It points into received, which outlives it.
        const QByteArrayView bytes(received);
        // The scan carries what was learnt from the earlier bytes, so it belongs to one growing
        // request. Each piece size starts with a new one.
        remote::FrameScan scan;
        for (qsizetype end = 0; end < bytes.size();) {
            // Clamped so that the last piece may be short. The 27 bytes of the first row in pieces
            // of 7 give the ends 7, 14, 21 and 27.
            end = std::min(end + piece, bytes.size());
            remote::FramedRequest pieced;
            const FrameStatus got = remote::FrameRequest(bytes.first(end), &pieced, scan);
            // Fresh scans of every prefix would take long for the largest rows.
            if (bytes.size() <= 100000 || end == bytes.size() || got != FrameStatus::Incomplete) {
                // The comparison is with a fresh scan and not with the row's columns, because
                // pieces can complete sooner than the whole. "POST more than declared" fed byte by
                // byte completes at the tenth body byte with "B3=Clear&R", while the row expects
                // "B3=Clear&R1=V1" for the request in one piece.
                remote::FramedRequest fresh;
                QCOMPARE(int(got), int(remote::FrameRequest(bytes.first(end), &fresh)));
                QCOMPARE(pieced.path, fresh.path);
                QCOMPARE(pieced.params, fresh.params);
            }
            // The kept scan is defined only up to the first decision, so feeding it further bytes
            // afterwards would test something the server does not do.
            if (got != FrameStatus::Incomplete) break;
        }
    }
}

void TestRemoteLogic::everySplitOfAPost() {
    // However the bytes are cut, only the whole request is complete.
    const QByteArray whole = "POST /karaoke.asp HTTP/1.1\r\nContent-Length: 19\r\n\r\nB3=" + Sjis(QStringLiteral("検索")) +
                             "&R1=V1&R2=V2";
    // Guards the hand-written Content-Length: 3 bytes for "B3=", 4 for the two double-byte
    // characters and 12 for "&R1=V1&R2=V2". Anyone who edits the body must change the 19 in the
    // header as well.
    QCOMPARE(whole.size() - whole.indexOf("\r\n\r\n") - 4, 19);
    // The cuts run from no bytes at all to one byte short of the whole, and so fall inside the
    // method, the length's digits, the blank line and a double-byte character. The null pointer is
    // passed because only the status matters here.
    for (qsizetype cut = 0; cut < whole.size(); ++cut)
        QVERIFY2(remote::FrameRequest(whole.first(cut), nullptr) == FrameStatus::Incomplete, qPrintable(QString::number(cut)));
    remote::FramedRequest request;
    QCOMPARE(remote::FrameRequest(whole, &request), FrameStatus::Complete);
    QCOMPARE(request.params, QStringLiteral("B3=検索&R1=V1&R2=V2"));
}

// The text is what follows the colon of the length header. Blanks and tabs are skipped, then
// digits are read up to the first other character; without a leading digit the value is 0, which
// is why "+7" gives 0 and not 7.
void TestRemoteLogic::lengthValue_data() {
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<qint64>("value");
    QTest::newRow("plain") << QByteArray(" 10") << qint64(10);
    QTest::newRow("blanks and tab") << QByteArray(" \t  42") << qint64(42);
    QTest::newRow("digits then junk") << QByteArray(" 12abc") << qint64(12);
    QTest::newRow("none") << QByteArray("") << qint64(0);
    QTest::newRow("sign") << QByteArray("+7") << qint64(0);
    // Saturating at 2^50 keeps the value positive and far above the 10^12 that the framing rows
    // already expect to be too large, so a long run of digits cannot come back as a small length.
    QTest::newRow("huge saturates") << QByteArray("99999999999999999999999999") << (qint64(1) << 50);
}

void TestRemoteLogic::lengthValue() {
    QFETCH(QByteArray, text);
    QFETCH(qint64, value);
    QCOMPARE(remote::ReadLength(text), value);
}

// The rows turn on the last four characters: a dot among them means another kind of file unless
// the ending is an accepted one, as .asp or .HTM. "/karaoke.aspx" ends in "aspx" without a dot and
// is served; "/karaoke.asp/x?y=a.bc" ends in "a.bc" and is not. A query that follows .asp directly
// is served whatever dots it holds.
void TestRemoteLogic::servedPaths_data() {
    QTest::addColumn<QString>("path");
    QTest::addColumn<bool>("served");
    QTest::newRow("page") << QStringLiteral("/karaoke.asp") << true;
    QTest::newRow("upper-case ending") << QStringLiteral("/x/karaoke.asp.HTM") << true;
    QTest::newRow("old copy") << QStringLiteral("/karaoke.asp.old") << false;
    QTest::newRow("text file") << QStringLiteral("/karaoke.asp.txt") << false;
    QTest::newRow("query right after .asp") << QStringLiteral("/karaoke.asp?B3=a.b.c") << true;
    QTest::newRow("query later, dot near the end") << QStringLiteral("/karaoke.asp/x?y=a.bc") << false;
    QTest::newRow("no dot in the last four") << QStringLiteral("/karaoke.asp.d/abcd") << true;
    QTest::newRow("aspx") << QStringLiteral("/karaoke.aspx") << true;
}

void TestRemoteLogic::servedPaths() {
    QFETCH(QString, path);
    QFETCH(bool, served);
    QCOMPARE(remote::IsServedPath(path), served);
}

void TestRemoteLogic::response_data() {
    QTest::addColumn<QByteArray>("status");
    QTest::addColumn<QString>("body");
    QTest::addColumn<QByteArray>("expected");
    // Content-Length is 10 although the body has 9 characters: 3 for the opening tag, 2 for あ, 1
    // for A and 4 for the closing tag. The expected bytes include the order of the headers and the
    // blank line.
    QTest::newRow("page") << remote::kStatusOk.toByteArray() << QStringLiteral("<p>あA</p>")
                          << "HTTP/1.1 200 OK\r\n"
                             "Server: Corvane1.0\r\n"
                             "Date: Thu, 17 Dec 2026 08:05:09 GMT\r\n"
                             "Content-Length: 10\r\n"
                             "Content-Type: text/html\r\n"
                             "\r\n" +
                                 Sjis(QStringLiteral("<p>あA</p>"));
    // A refusal has no body but still states a length of 0, so the client knows the answer has
    // ended and does not wait for more.
    QTest::newRow("refusal") << remote::kStatusForbidden.toByteArray() << QString()
                             << QByteArray("HTTP/1.1 403 Forbidden\r\n"
                                           "Server: Corvane1.0\r\n"
                                           "Date: Thu, 17 Dec 2026 08:05:09 GMT\r\n"
                                           "Content-Length: 0\r\n"
                                           "Content-Type: text/html\r\n"
                                           "\r\n");
}

void TestRemoteLogic::response() {
    QFETCH(QByteArray, status);
    QFETCH(QString, body);
    // Encoding comes first because the head must be given the size in bytes; the length of the
    // QString would be too small for Japanese text and the browser would cut the page short.
    const QByteArray page = Sjis(body);
    // The date is passed in as text, which keeps the expected bytes fixed. QTEST compares with the
    // named column of the current row.
    QTEST(remote::ResponseHead(status, page.size(), QStringLiteral("Thu, 17 Dec 2026 08:05:09 GMT")) + page, "expected");
}

void TestRemoteLogic::answerPieces_data() {
    QTest::addColumn<int>("headSize");
    QTest::addColumn<int>("pageSize");
    QTest::addColumn<int>("most");
    QTest::newRow("head only") << 150 << 0 << 32768;
    QTest::newRow("head and a short page in one piece") << 150 << 1000 << 32768;
    // 150 + 100000 bytes in pieces of at most 32768 need four or more: three full ones make 98304
    // and leave 1846.
    QTest::newRow("a page of many pieces") << 150 << 100000 << 32768;
    // The head alone is longer than a piece, so sending must be able to stop and resume inside the
    // head, and not just at the border between head and page.
    QTest::newRow("pieces smaller than the head") << 150 << 500 << 64;
    // 24 + 1000 = 1024 bytes, exactly twice 512. The end falls on a piece border, where an
    // off-by-one would show as an extra empty piece or a missing last byte.
    QTest::newRow("page an exact number of pieces") << 24 << 1000 << 512;
}

// The answer goes out in pieces of at most `most` bytes that make the head and
// the page exactly, and the page itself is never copied into the record.
void TestRemoteLogic::answerPieces() {
    QFETCH(int, headSize);
    QFETCH(int, pageSize);
    QFETCH(int, most);
    QByteArray page(pageSize, Qt::Uninitialized);
    // A running alphabet rather than one repeated letter, so that a piece sent twice, skipped or
    // taken from a wrong offset changes the joined result.
    for (int i = 0; i < pageSize; ++i) page[i] = char('a' + i % 26);
    remote::Connection connection;
    connection.head = QByteArray(headSize, 'h');
    connection.page = page;
    // Equal addresses show that the connection shares the buffer of the page through Qt's implicit
    // sharing. Any writing access to either array would detach it and make a copy.
    QCOMPARE(connection.page.constData(), page.constData());
    QByteArray joined;
    while (!connection.AllSent()) {
        const QByteArray piece = connection.NextPiece(most);
        // Each call hands out the next bytes and moves the connection's position on. The check
        // that the piece is not empty also keeps this loop from running for ever if the position
        // should fail to advance.
        QVERIFY(!piece.isEmpty());
        QVERIFY(piece.size() <= most);
        joined += piece;
    }
    QCOMPARE(joined, connection.head + page);
    // Asking once more after the end yields an empty piece and does not start again from the head.
    QVERIFY(connection.NextPiece(most).isEmpty());
}

// Hosts and origins are lists because the number of lines matters to CheckSender: it accepts a
// request without a Host line but refuses one with two.
void TestRemoteLogic::senderLines_data() {
    QTest::addColumn<QByteArray>("request");
    QTest::addColumn<QByteArrayList>("hosts");
    QTest::addColumn<QByteArrayList>("origins");
    QTest::addColumn<bool>("post");
    using L = QByteArrayList;
    QTest::newRow("none") << QByteArray("GET / HTTP/1.0\r\n\r\n") << L{} << L{} << false;
    QTest::newRow("a phone's post")
        << QByteArray("POST /karaoke.asp HTTP/1.1\r\nHost: 192.168.1.20:88\r\nOrigin: http://192.168.1.20:88\r\n"
                      "Content-Length: 4\r\n\r\nB3=x")
        << L{"192.168.1.20:88"} << L{"http://192.168.1.20:88"} << true;
    // Header names match in any case, and spaces and tabs are stripped from both ends of the
    // value; the value's own case is left for the later comparison to deal with.
    QTest::newRow("names in any case, blanks trimmed")
        << QByteArray("GET / HTTP/1.1\r\nhOsT:\t a \t\r\nORIGIN:b\r\n\r\n") << L{"a"} << L{"b"} << false;
    QTest::newRow("every line kept")
        << QByteArray("GET / HTTP/1.1\r\nHost: a\r\nHost: b\r\n\r\n") << L{"a", "b"} << L{} << false;
    // An empty value is kept as one empty entry and is not the same as no line at all. sender_data
    // depends on the difference: L{""} is a foreign host, while L{} is accepted.
    QTest::newRow("empty value") << QByteArray("GET / HTTP/1.1\r\nHost:\r\n\r\n") << L{""} << L{} << false;
    // The whole name has to match with the colon directly after it, so "Hosts", "X-Host" and "Host
    // " with a blank before the colon are all passed over.
    QTest::newRow("other names that begin alike")
        << QByteArray("GET / HTTP/1.1\r\nHosts: a\r\nX-Host: b\r\nOrigins: c\r\nHost : d\r\n\r\n") << L{} << L{}
        << false;
    // Only lines between the request line and the blank line are headers. The 7 body bytes "Host:
    // b" look like one and must not be taken for it, or a form's content could supply a Host.
    QTest::newRow("in the request line or the body only")
        << QByteArray("POST /Host:a HTTP/1.1\r\nContent-Length: 7\r\n\r\nHost: b") << L{} << L{} << true;
}

void TestRemoteLogic::senderLines() {
    QFETCH(QByteArray, request);
    remote::FramedRequest framed;
    // The lists are read from a finished request, so each row must hold a complete one, including
    // the body for a POST.
    QCOMPARE(remote::FrameRequest(request, &framed), FrameStatus::Complete);
    QTEST(framed.hosts, "hosts");
    QTEST(framed.origins, "origins");
    QTEST(framed.post, "post");
}

void TestRemoteLogic::ownHost_data() {
    QTest::addColumn<QByteArray>("host");
    QTest::addColumn<bool>("own");
    // The host text doubles as the row's name, so a failure names the value at once. Each text
    // should therefore appear once in the list.
    const auto row = [](const char* host, bool own) { QTest::newRow(host) << QByteArray(host) << own; };
    row("192.168.1.20", true);
    row("192.168.1.20:88", true);
    row("127.0.0.1:8080", true);
    row("0.0.0.0", true);
    row("255.255.255.255:65535", true);
    row("localhost", true);
    row("LocalHost:88", true);
    row("karaoke-pc", true);  // the machine's name
    row("KARAOKE-PC:88", true);
    row("[::1]", true);
    row("[::1]:88", true);
    row("[fe80::1]:88", true);
    row("[::ffff:192.168.1.20]:88", true);
    // Names other than localhost and the machine's own are refused, since a foreign name can be
    // made to resolve to this machine and a browser would then treat the remote page as part of
    // that foreign site.
    row("rebind.attacker.example", false);
    row("rebind.attacker.example:88", false);
    // The address or own name has to be the whole host. Found merely at the start or end of a
    // longer name, as in this and the next four rows, it does not count.
    row("192.168.1.20.attacker.example", false);
    row("attacker.example.192.168.1.20", false);
    row("localhost.attacker.example", false);
    row("karaoke-pc.attacker.example", false);
    row("karaoke-pc2", false);
    // An address needs exactly four decimal parts of 0 to 255. Refused are a part over 255, three
    // or five parts, an empty part, a part of four digits, hexadecimal, a leading zero, and the
    // two-part short form 127.1. Some address parsers do accept the last few, reading a leading
    // zero as octal.
    row("256.1.1.1", false);
    row("1.2.3", false);
    row("1.2.3.4.5", false);
    row("1..3.4", false);
    row("1234.1.1.1", false);
    row("0x7f.0.0.1", false);
    row("096.0.2.1:88", false);
    row("127.0.0.01", false);
    row("127.1", false);
    row("", false);
    // A port alone is no host. In the rows that follow, the colon must be followed by one to five
    // digits and nothing else, so an empty port, "88x", six digits and a second port are refused.
    row(":88", false);
    row("localhost:", false);
    row("localhost:88x", false);
    row("localhost:123456", false);
    row("localhost:88:88", false);
    // An IPv6 address counts only inside brackets, because its own colons could not be told from
    // the one before a port. The brackets must be closed, followed by nothing but a port, and hold
    // IPv6: an IPv4 address, a name or nothing inside them is refused.
    row("::1", false);
    row("[::1", false);
    row("[::1]x", false);
    row("[127.0.0.1]", false);
    row("[attacker.example]", false);
    row("[]", false);
}

void TestRemoteLogic::ownHost() {
    QFETCH(QByteArray, host);
    // The machine's name is given in lower case while some rows spell it in capitals, so the
    // comparison has to ignore case.
    QTEST(remote::IsOwnHost(host, "karaoke-pc"), "own");
    // A machine without a name accepts addresses and localhost only.
    if (host.toLower().startsWith("karaoke-pc")) QVERIFY(!remote::IsOwnHost(host, ""));
}

void TestRemoteLogic::sender_data() {
    QTest::addColumn<bool>("post");
    QTest::addColumn<QByteArrayList>("hosts");
    QTest::addColumn<QByteArrayList>("origins");
    QTest::addColumn<int>("sender");
    using L = QByteArrayList;
    // The verdict distinguishes which check refused the request, so a row also fixes the order of
    // the two checks and not just whether the request passes.
    const int ok = int(remote::Sender::Accepted), host = int(remote::Sender::ForeignHost),
              origin = int(remote::Sender::ForeignOrigin);
    QTest::newRow("a phone's form") << true << L{"192.168.1.20:88"} << L{"http://192.168.1.20:88"} << ok;
    QTest::newRow("origin in another case") << true << L{"Karaoke-PC:88"} << L{"http://karaoke-pc:88"} << ok;
    // A missing Origin does not refuse a post; clients that are not browsers often send none.
    QTest::newRow("post without Origin") << true << L{"192.168.1.20:88"} << L{} << ok;
    QTest::newRow("no Host line (HTTP/1.0, scripts)") << true << L{} << L{} << ok;
    QTest::newRow("page without Host") << false << L{} << L{} << ok;
    QTest::newRow("rebound name") << false << L{"rebind.attacker.example"} << L{} << host;
    // Origin and Host agree here, so the origin check by itself would let the request through. The
    // Host check catches it, and comes first.
    QTest::newRow("rebound name, own origin") << true << L{"rebind.attacker.example:88"}
                                              << L{"http://rebind.attacker.example:88"} << host;
    // Both lines name an acceptable host, yet two of them are refused, as it would be unclear
    // which one holds.
    QTest::newRow("two Host lines") << false << L{"127.0.0.1", "127.0.0.1"} << L{} << host;
    QTest::newRow("empty Host") << false << L{""} << L{} << host;
    QTest::newRow("cross-site form") << true << L{"192.168.1.20:88"} << L{"http://attacker.example"} << origin;
    // The same address on another port is a different origin to a browser, and so is the same
    // address under https in the next row.
    QTest::newRow("another port") << true << L{"192.168.1.20:88"} << L{"http://192.168.1.20:8080"} << origin;
    QTest::newRow("another scheme") << true << L{"192.168.1.20:88"} << L{"https://192.168.1.20:88"} << origin;
    // Browsers send the word "null" when they do not disclose the origin, for example from a
    // sandboxed frame. It equals no host and is refused.
    QTest::newRow("opaque origin") << true << L{"192.168.1.20:88"} << L{"null"} << origin;
    // One matching origin is not enough: a second, foreign one beside it refuses the post.
    QTest::newRow("one of two origins foreign") << true << L{"192.168.1.20:88"}
                                                << L{"http://192.168.1.20:88", "http://attacker.example"} << origin;
    // With no Host line there is nothing the origin could match, so its presence alone makes the
    // post foreign.
    QTest::newRow("Origin without Host") << true << L{} << L{"http://192.168.1.20:88"} << origin;
    // The same foreign origin that refuses a post is accepted here because the request is not a
    // post: the origin check is for posts, the Host check for both.
    QTest::newRow("a page asked from another origin") << false << L{"192.168.1.20:88"} << L{"http://attacker.example"}
                                                      << ok;
}

void TestRemoteLogic::sender() {
    QFETCH(bool, post);
    QFETCH(QByteArrayList, hosts);
    QFETCH(QByteArrayList, origins);
    // Built by hand without FrameRequest, so that combinations can be tried whatever the framing
    // does. Only these three fields are set; the verdict is expected to follow from them and the
    // machine's name.
    remote::FramedRequest request;
    request.post = post;
    request.hosts = hosts;
    request.origins = origins;
    QTEST(int(remote::CheckSender(request, "karaoke-pc")), "sender");
}

// A percent sign takes up to two hexadecimal digits and is satisfied with one: "%4" gives the byte
// 0x04, and "%4G" gives 0x04 and then G. With no digit after it the sign stays as text, and what
// follows is still decoded on its own, so "%+" becomes a percent sign and a space.
void TestRemoteLogic::urlDecodeBytes_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QByteArray>("bytes");
    QTest::newRow("100%") << QStringLiteral("100%") << QByteArray("100%");
    QTest::newRow("one digit at the end") << QStringLiteral("%4") << QByteArray("\x04", 1);
    QTest::newRow("one digit then a non-digit") << QStringLiteral("%4G") << QByteArray("\x04G", 2);
    QTest::newRow("no digit") << QStringLiteral("%G1") << QByteArray("%G1");
    QTest::newRow("lower-case digits") << QStringLiteral("%82%a0") << QByteArray("\x82\xa0");
    QTest::newRow("plus") << QStringLiteral("a+b") << QByteArray("a b");
    QTest::newRow("percent then plus") << QStringLiteral("%+") << QByteArray("% ");
    QTest::newRow("escaped plus") << QStringLiteral("%2B") << QByteArray("+");
    // A size is given because the expected content is a single NUL, which a C string could not
    // express.
    QTest::newRow("NUL byte") << QStringLiteral("%00") << QByteArray("\x00", 1);
    // Characters that take two bytes in the code page yield no byte here, so "aあb" comes out as
    // "ab". DecodeURLText is the function that keeps them.
    QTest::newRow("double-byte character gives nothing") << QStringLiteral("aあb") << QByteArray("ab");
    QTest::newRow("half-width katakana is one byte") << QStringLiteral("ｱ") << QByteArray("\xb1");
    QTest::newRow("backslash") << QStringLiteral("\\") << QByteArray("\\");
}

void TestRemoteLogic::urlDecodeBytes() {
    QFETCH(QString, text);
    QFETCH(QByteArray, bytes);
    // The array starts with other content so that a result appended to it, or a leftover tail,
    // would fail the comparison.
    QByteArray out("stale");
    QCOMPARE(modebURLDecode::ebURLDecode(text, out), int(bytes.size()));
    QCOMPARE(out, bytes);
}

void TestRemoteLogic::urlDecodeEmptyLeavesArray() {
    QByteArray out("kept");
    // A return value of 0 stands for two different outcomes: empty text leaves the caller's array
    // as it was, while text that yields no byte empties it. A caller that reuses an array cannot
    // rely on the count alone.
    QCOMPARE(modebURLDecode::ebURLDecode(QString(), out), 0);
    QCOMPARE(out, QByteArray("kept"));
    // Only double-byte characters: no byte, and the array is emptied.
    QCOMPARE(modebURLDecode::ebURLDecode(QStringLiteral("あ"), out), 0);
    QVERIFY(out.isEmpty());
}

// Double-byte characters stay as they are, and the runs between them are decoded from bytes.
// "あ%82%A0+い" has one such run, which becomes あ and a space, so the whole reads "ああ い".
void TestRemoteLogic::decodeText_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("decoded");
    QTest::newRow("empty") << QString() << QString();
    QTest::newRow("escaped double-byte character") << QStringLiteral("%82%A0") << QStringLiteral("あ");
    QTest::newRow("plus and escape") << QStringLiteral("a+b%21") << QStringLiteral("a b!");
    QTest::newRow("only double-byte characters") << QStringLiteral("検索あ") << QStringLiteral("検索あ");
    QTest::newRow("mixed runs") << QStringLiteral("あ%82%A0+い") << QStringLiteral("ああ い");
    QTest::newRow("100%") << QStringLiteral("100%") << QStringLiteral("100%");
    QTest::newRow("yen is a backslash") << QStringLiteral("%5C") << QStringLiteral("\\");
    // 0x82 opens a double-byte character whose second byte is missing. It becomes one replacement
    // character rather than being dropped or swallowing its neighbour; of an invalid pair, each
    // byte gives its own.
    QTest::newRow("lone lead byte") << QStringLiteral("a%82") << QStringLiteral("a\uFFFD");
    QTest::newRow("invalid pair") << QStringLiteral("%FF%FE") << QStringLiteral("\uFFFD\uFFFD");
}

void TestRemoteLogic::decodeText() {
    QFETCH(QString, text);
    QFETCH(QString, decoded);
    QCOMPARE(remote::DecodeURLText(text), decoded);
}

// Values come from the params of a POST or from the query in the path of a GET. The last column
// says whether the request changes anything: a button in B3 does, and so does R1 or R2 with a
// known value, while S1 merely names a hit and does not act by itself.
void TestRemoteLogic::requestValues_data() {
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("params");
    QTest::addColumn<QString>("B3");
    QTest::addColumn<QString>("R1");
    QTest::addColumn<QString>("R2");
    QTest::addColumn<QString>("S1");
    QTest::addColumn<bool>("acts");  // asks for more than the page
    const QString page = QStringLiteral("/karaoke.asp");
    // Form posts may end in CR LF. It is removed before the split, so S1 comes out empty and not
    // as a line break.
    QTest::newRow("search, CR LF removed before the split")
        << page << QStringLiteral("B3=%8C%9F%8D%F5&R1=V1&R2=V2&S1=\r\n") << QStringLiteral("検索") << QStringLiteral("V1")
        << QStringLiteral("V2") << QString() << true;
    QTest::newRow("Clear alone") << page << QStringLiteral("B3=Clear") << QStringLiteral("Clear") << QString() << QString()
                                 << QString() << true;
    QTest::newRow("english") << page << QStringLiteral("B3=%89p%8C%EA") << QStringLiteral("英語") << QString() << QString()
                             << QString() << true;
    QTest::newRow("kana") << page << QStringLiteral("B3=%82%A9%82%C8") << QStringLiteral("かな") << QString() << QString()
                          << QString() << true;
    QTest::newRow("keys wherever they stand") << page << QStringLiteral("S1=a+b&B3=x") << QStringLiteral("x") << QString()
                                              << QString() << QStringLiteral("a b") << true;
    // Whether a GET is decoded depends on a percent sign being present: without one "a+b" keeps
    // its plus, while in the next row the %21 causes the whole text to be decoded and the plus
    // becomes a space.
    QTest::newRow("GET without % keeps +") << QStringLiteral("/karaoke.asp?B3=a+b") << QString() << QStringLiteral("a+b")
                                           << QString() << QString() << QString() << true;
    QTest::newRow("GET with % decoded whole") << QStringLiteral("/karaoke.asp?B3=a+b%21") << QString()
                                              << QStringLiteral("a b!") << QString() << QString() << QString() << true;
    // Decoding comes before the split into pairs. "%26" is already "&" when the split is made, so
    // S1 ends after "a"; by the same order "B3%3Dy" below becomes the key B3 with the value y.
    QTest::newRow("escaped & separates") << page << QStringLiteral("S1=a%26b") << QString() << QString() << QString()
                                         << QStringLiteral("a") << false;
    QTest::newRow("escaped = is a key") << page << QStringLiteral("B3%3Dy") << QStringLiteral("y") << QString() << QString()
                                        << QString() << true;
    QTest::newRow("lone CR removed") << page << QStringLiteral("B3=x\r") << QStringLiteral("x") << QString() << QString()
                                     << QString() << true;
    // The line feed is in the value because it was escaped and no CR stands before it. What is
    // removed is CR LF and a lone CR, not a lone LF.
    QTest::newRow("lone LF stays") << page << QStringLiteral("B3=x%0A") << QStringLiteral("x\n") << QString() << QString()
                                   << QString() << true;
    QTest::newRow("first occurrence wins") << page << QStringLiteral("B3=a&B3=b") << QStringLiteral("a") << QString()
                                           << QString() << QString() << true;
    QTest::newRow("keys are case-sensitive") << page << QStringLiteral("b3=a&r1=V1") << QString() << QString() << QString()
                                             << QString() << false;
    QTest::newRow("GET without ?") << page << QString() << QString() << QString() << QString() << QString() << false;
    QTest::newRow("hit with quotes and ampersand")
        << page << QStringLiteral("B3=%92%C7%89%C1%2FPlay%2FSkip&S1=Tom+%26+%22Jerry%22")
        << QStringLiteral("追加/Play/Skip") << QString() << QString() << QStringLiteral("Tom ") << true;
    QTest::newRow("invalid Shift_JIS escapes")
        << page << QStringLiteral("B3=%FF%FE%81") << QStringLiteral("\uFFFD\uFFFD\uFFFD") << QString() << QString()
        << QString() << true;
    QTest::newRow("options alone") << page << QStringLiteral("R1=V2") << QString() << QStringLiteral("V2") << QString()
                                   << QString() << true;
    // V3 is no known option and "v2" is in the wrong case. Both are still returned as read, and it
    // is CarriesAction that gives them no effect.
    QTest::newRow("other option values") << page << QStringLiteral("R1=V3&R2=v2") << QString() << QStringLiteral("V3")
                                         << QStringLiteral("v2") << QString() << false;
    QTest::newRow("a hit alone") << page << QStringLiteral("S1=x&T1=y") << QString() << QString() << QString()
                                 << QStringLiteral("x") << false;
}

void TestRemoteLogic::requestValues() {
    QFETCH(QString, path);
    QFETCH(QString, params);
    const remote::RequestValues values = remote::ReadRequestValues(path, params);
    QTEST(values.B3, "B3");
    QTEST(values.R1, "R1");
    QTEST(values.R2, "R2");
    QTEST(values.S1, "S1");
    QTEST(remote::CarriesAction(values), "acts");
}

// The text of the pressed button decides what happens, since all buttons of the page share the
// name B3. The typed column is filled in just for Type rows; for the other outcomes the output
// string must stay empty.
void TestRemoteLogic::typing_data() {
    QTest::addColumn<QString>("button");
    QTest::addColumn<int>("typing");
    QTest::addColumn<QString>("typed");
    using modWebPages::Typing;
    QTest::newRow("Clear") << QStringLiteral("Clear") << int(Typing::Clear) << QString();
    QTest::newRow("clear is typed") << QStringLiteral("clear") << int(Typing::Type) << QStringLiteral("clear");
    // The test is for containing 検索, so the blanks around the caption do no harm; "Clear" on the
    // other hand has to match exactly, and in lower case it is typed as text.
    QTest::newRow("search button") << QStringLiteral(" 検索 ") << int(Typing::Search) << QString();
    QTest::newRow("anything holding 検索") << QStringLiteral("再検索") << int(Typing::Search) << QString();
    QTest::newRow("kana key") << QStringLiteral("あ") << int(Typing::Type) << QStringLiteral("あ");
    // The space bar's caption is fifteen ordinary spaces, which stand for one ideographic space.
    // The count is exact: the fourteen of the next row are typed as they are. Changing the width
    // of the button in the page would break this.
    QTest::newRow("space bar") << QStringLiteral("               ") << int(Typing::Type) << QStringLiteral("\u3000");
    QTest::newRow("fourteen spaces") << QStringLiteral("              ") << int(Typing::Type)
                                     << QStringLiteral("              ");
    QTest::newRow("empty") << QString() << int(Typing::Nothing) << QString();
    // Captions with other jobs must neither type nor search, or pressing one would put its own
    // caption into the search text. The list is in UTF-8 and converted with fromUtf8, as
    // QLatin1String would garble it.
    for (const char* word : {"英語", "かな", "追加/Play/Skip", "▲", "音程±0", "▼"})
        QTest::newRow(word) << QString::fromUtf8(word) << int(Typing::Nothing) << QString();
}

void TestRemoteLogic::typing() {
    QFETCH(QString, button);
    QFETCH(int, typing);
    QFETCH(QString, typed);
    QString out;
    QCOMPARE(int(modWebPages::TypingFor(button, &out)), typing);
    QCOMPARE(out, typed);
}

void TestRemoteLogic::typingBound_data() {
    QTest::addColumn<int>("current");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("kept");
    const int max = int(modWebPages::kRemoteSearchTextMax);
    QTest::newRow("room for all") << 0 << QStringLiteral("あい") << QStringLiteral("あい");
    // Two places are left for three characters, so the first two are kept. Typing beyond the bound
    // is cut short rather than refused as a whole.
    QTest::newRow("up to the bound") << max - 2 << QStringLiteral("あいう") << QStringLiteral("あい");
    QTest::newRow("full") << max << QStringLiteral("あ") << QString();
    // 2^20 characters in one request are cut to the bound, so a single large post cannot make the
    // search text, and each page that shows it, grow to that size.
    QTest::newRow("a megabyte at once") << 0 << QString(1 << 20, QLatin1Char('a')) << QString(max, QLatin1Char('a'));
    // The character takes two UTF-16 units and one place is left. Nothing is kept, because half a
    // surrogate pair would be invalid text.
    QTest::newRow("two-unit character not cut") << max - 1 << QStringLiteral("\U0001F3A4") << QString();
}

void TestRemoteLogic::typingBound() {
    QFETCH(int, current);
    QFETCH(QString, typed);
    QFETCH(QString, kept);
    // Only the length of the current text matters, so it is filled with x. The result is the part
    // of the typed text to append, not the new whole.
    QCOMPARE(modWebPages::TypedWithinBound(QString(current, QChar(u'x')), typed), kept);
}

void TestRemoteLogic::pageGolden_data() {
    QTest::addColumn<bool>("kana");
    QTest::addColumn<QString>("golden");
    QTest::newRow("kana, title, prefix") << true << QStringLiteral("golden/remote_page_kana.html");
    QTest::newRow("alphanumeric, singer, partial") << false << QStringLiteral("golden/remote_page_alnum.html");
}

void TestRemoteLogic::pageGolden() {
    QFETCH(bool, kana);
    QFETCH(QString, golden);
    // QFINDTESTDATA looks for the file relative to the test's source and build places, so the test
    // does not depend on the directory it is started from.
    QFile file(QFINDTESTDATA(golden));
    QVERIFY2(file.open(QIODevice::ReadOnly), qPrintable(golden));
    const QString expected = QString::fromUtf8(file.readAll());
    const QString page = modWebPages::RemotePage(SampleState(kana));
    if (page != expected) {
        // Comparing by lines makes a failure show the first differing line instead of two whole
        // pages. value(i) gives an empty string past the end, so pages of different length can be
        // walked together.
        const QStringList a = page.split(QStringLiteral("\r\n")), b = expected.split(QStringLiteral("\r\n"));
        for (qsizetype i = 0; i < std::max(a.size(), b.size()); ++i)
            QCOMPARE(a.value(i), b.value(i));
    }
    // Still needed after the loop: a page that differs by a trailing line break has an extra empty
    // line, which value(i) cannot tell from a missing one.
    QCOMPARE(page, expected);
}

void TestRemoteLogic::pageEmptyLists() {
    // A default state has no hits, no queue and no search text. The opening and closing tags must
    // then follow each other directly, without an empty option or a blank line that would look
    // like an entry.
    modWebPages::RemotePageState state;
    const QString page = modWebPages::RemotePage(state);
    QVERIFY(page.contains(QStringLiteral("<Select size=\"9\" name=\"S1\" style=\"width:300; height:130\">\r\n</Select></td>\r\n")));
    QVERIFY(page.contains(QStringLiteral("<textarea rows=\"6\" name=\"S2\" cols=\"20\">\r\n</textarea></p>\r\n")));
    QVERIFY(page.contains(QStringLiteral("value=\"\" size=\"20\">")));
}

void TestRemoteLogic::htmlEscape_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("escaped");
    QTest::newRow("plain") << QStringLiteral("あいう abc") << QStringLiteral("あいう abc");
    // Escaping the double quote is what allows the text to stand inside a double-quoted attribute.
    // Single quotes are left alone, as the last row shows, so the result does not suit an
    // attribute in single quotes.
    QTest::newRow("all four") << QStringLiteral("<a href=\"x\">&</a>")
                              << QStringLiteral("&lt;a href=&quot;x&quot;&gt;&amp;&lt;/a&gt;");
    // An ampersand is escaped even where it already begins an escape, so the browser shows exactly
    // what was typed. The one it writes itself must not be escaped again: "<" has to become "&lt;"
    // and not "&amp;lt;".
    QTest::newRow("an escape stays text") << QStringLiteral("&amp;") << QStringLiteral("&amp;amp;");
    QTest::newRow("single quote kept") << QStringLiteral("'") << QStringLiteral("'");
}

void TestRemoteLogic::htmlEscape() {
    QFETCH(QString, text);
    QFETCH(QString, escaped);
    QCOMPARE(modWebPages::HtmlEscape(text), escaped);
}

void TestRemoteLogic::pageShared_data() {
    QTest::addColumn<QString>("change");
    // These names are the keys that pageShared tests one after another. A new name without its own
    // change there would leave the state as it was and fail, because only "none" may return the
    // same bytes.
    for (const char* change : {"none", "kana", "search text", "title", "prefix", "a hit", "a hit's text", "next song",
                               "queue", "queue emptied"})
        QTest::newRow(change) << QString::fromLatin1(change);
}

// One page for one state: asked again for the same state (its lists copies
// of the same lists, as the server keeps them), the very same bytes; for any
// change of what the page shows, the page of the new state.
void TestRemoteLogic::pageShared() {
    QFETCH(QString, change);
    remote::PageCache cache;
    modWebPages::RemotePageState state = SampleState(true);
    // Holding this array through the test keeps its buffer alive. The addresses compared below are
    // then meaningful: a new page cannot happen to be placed where the old one was.
    const QByteArray first = cache.Page(state);
    QCOMPARE(first, Sjis(modWebPages::RemotePage(state)));
    if (change == QLatin1String("kana")) state.kanaMode = false;
    if (change == QLatin1String("search text")) state.searchText += QStringLiteral("い");
    if (change == QLatin1String("title")) state.titleSearch = false;
    if (change == QLatin1String("prefix")) state.prefixMatch = false;
    if (change == QLatin1String("a hit")) state.hits.append(QStringLiteral("♪新しい曲"));
    // The number of hits stays the same and one letter changes, so a cache that compared just the
    // sizes of the lists would return the old page. Writing through the index detaches this list
    // from any copy that the cache shares.
    if (change == QLatin1String("a hit's text")) state.hits[1] = QStringLiteral("A < B > D");
    if (change == QLatin1String("next song")) state.nextSong.clear();
    if (change == QLatin1String("queue")) state.queue.append(QStringLiteral("三曲目"));
    if (change == QLatin1String("queue emptied")) state.queue.clear();
    const QByteArray second = cache.Page(state);
    QCOMPARE(second, Sjis(modWebPages::RemotePage(state)));
    // Equal addresses mean the cached bytes were handed out again, which is required for "none"
    // and forbidden for each real change.
    QCOMPARE(second.constData() == first.constData(), change == QLatin1String("none"));
    // Lists equal in their lines but held apart: still the same bytes.
    modWebPages::RemotePageState copy = state;
    // Building the list from iterators gives it storage of its own, so a cache that compared only
    // the addresses of the lists would miss the match.
    copy.hits = QStringList(state.hits.begin(), state.hits.end());
    QCOMPARE(cache.Page(copy).constData(), second.constData());
}

void TestRemoteLogic::httpDateFormat_data() {
    QTest::addColumn<QDateTime>("when");
    QTest::addColumn<QString>("text");
    QTest::newRow("single digits padded") << Utc(2026, 3, 1, 4, 5, 6) << QStringLiteral("Sun, 01 Mar 2026 04:05:06 GMT");
    QTest::newRow("last second of a day") << Utc(2026, 12, 31, 23, 59, 59) << QStringLiteral("Thu, 31 Dec 2026 23:59:59 GMT");
    QTest::newRow("midnight") << Utc(2024, 2, 29, 0, 0, 0) << QStringLiteral("Thu, 29 Feb 2024 00:00:00 GMT");
    QTest::newRow("RFC example") << Utc(1994, 11, 6, 8, 49, 37) << QStringLiteral("Sun, 06 Nov 1994 08:49:37 GMT");
    // The zero date lies before 1970, so the formatter must also cope with negative epoch seconds.
    QTest::newRow("zero date") << cTimeZone::ZeroDate() << QStringLiteral("Sat, 30 Dec 1899 00:00:00 GMT");
}

void TestRemoteLogic::httpDateFormat() {
    QFETCH(QDateTime, when);
    QFETCH(QString, text);
    QCOMPARE(modWebGeneral::FormatHttpDate(when), text);
}

void TestRemoteLogic::httpDateInJapaneseLocale() {
    const QLocale before;
    // Copied into a string because setlocale returns a pointer to storage that the next call may
    // overwrite; the plain pointer could not be trusted for restoring.
    const std::string cLocale = std::setlocale(LC_ALL, nullptr);
    QLocale::setDefault(QLocale(QLocale::Japanese, QLocale::Japan));
    // If the locale is not installed the call returns null and changes nothing; the check then
    // rests on Qt's default locale alone.
    std::setlocale(LC_ALL, "ja_JP.UTF-8");  // where the machine has it
    const QString now = modWebGeneral::HttpDate();
    const QString fixed = modWebGeneral::FormatHttpDate(Utc(2026, 5, 2, 3, 4, 5));
    // Both texts are taken before this and compared after it. QCOMPARE returns from the function
    // on failure, and a comparison made earlier would leave the Japanese locale set for the tests
    // that follow.
    std::setlocale(LC_ALL, cLocale.c_str());
    QLocale::setDefault(before);

    QCOMPARE(fixed, QStringLiteral("Sat, 02 May 2026 03:04:05 GMT"));
    // The current date cannot be known beforehand, so its form is checked: English day and month
    // names, two-digit fields and GMT at the end. A Japanese weekday or month would not match.
    static const QRegularExpression imf(QStringLiteral(
        "^(Mon|Tue|Wed|Thu|Fri|Sat|Sun), \\d\\d (Jan|Feb|Mar|Apr|May|Jun|Jul|Aug|Sep|Oct|Nov|Dec) \\d{4} "
        "\\d\\d:\\d\\d:\\d\\d GMT$"));
    QVERIFY2(imf.match(now).hasMatch(), qPrintable(now));
}

// Bias values are minutes to add to local time to reach UTC, hence negative east of Greenwich:
// Tokyo has -540 and "+0900". State is 0 for a zone without daylight time, 1 while standard time
// holds and 2 while daylight time does.
void TestRemoteLogic::timeZone_data() {
    QTest::addColumn<QByteArray>("zone");
    QTest::addColumn<qint64>("at");
    QTest::addColumn<int>("state");
    QTest::addColumn<int>("bias");
    QTest::addColumn<int>("biasUtc");
    QTest::addColumn<int>("biasDaylight");
    QTest::addColumn<QString>("offset");
    QTest::addColumn<QDateTime>("local");
    QTest::addColumn<QString>("nameStandard");
    QTest::addColumn<QString>("nameDaylight");
    QTest::addColumn<QDateTime>("dateDaylight");
    QTest::addColumn<QDateTime>("dateStandard");

    const qint64 winter = UtcSeconds(2026, 1, 15, 12, 0, 0);
    const qint64 summer = UtcSeconds(2026, 7, 1, 12, 0, 0);
    const QDateTime zero = cTimeZone::ZeroDate();
    QTest::newRow("Tokyo, no daylight time")
        << QByteArray("Asia/Tokyo") << summer << 0 << -540 << -540 << 0 << QStringLiteral("+0900")
        << Utc(2026, 7, 1, 21, 0, 0) << QStringLiteral("JST") << QString() << QDateTime() << QDateTime();
    // Half hours must survive in the text form: -330 minutes is 5 hours 30, and 12:00 UTC reads
    // 17:30.
    QTest::newRow("Kolkata, half hours") << QByteArray("Asia/Kolkata") << winter << 0 << -330 << -330 << 0
                                         << QStringLiteral("+0530") << Utc(2026, 1, 15, 17, 30, 0) << QStringLiteral("IST")
                                         << QString() << QDateTime() << QDateTime();
    QTest::newRow("UTC") << QByteArray("UTC") << winter << 0 << 0 << 0 << 0 << QStringLiteral("+0000")
                         << Utc(2026, 1, 15, 12, 0, 0) << QStringLiteral("UTC") << QString() << QDateTime() << QDateTime();
    QTest::newRow("New York in winter")
        << QByteArray("America/New_York") << winter << 1 << 300 << 300 << -60 << QStringLiteral("-0500")
        << Utc(2026, 1, 15, 7, 0, 0) << QStringLiteral("EST") << QStringLiteral("EDT") << Utc(2026, 3, 8, 2, 0, 0)
        << Utc(2026, 11, 1, 2, 0, 0);
    // The current bias is the standard one plus the daylight one: 300 - 60 = 240, giving "-0400"
    // and 08:00 at noon UTC. biasUtc stays at 300 in both seasons. The change dates are wall-clock
    // times of the year examined, here 8 March and 1 November at 02:00.
    QTest::newRow("New York in summer")
        << QByteArray("America/New_York") << summer << 2 << 240 << 300 << -60 << QStringLiteral("-0400")
        << Utc(2026, 7, 1, 8, 0, 0) << QStringLiteral("EST") << QStringLiteral("EDT") << Utc(2026, 3, 8, 2, 0, 0)
        << Utc(2026, 11, 1, 2, 0, 0);
    // In the southern hemisphere January is the daylight season, and the start of daylight time in
    // October comes after its end in April of the same year. Code that assumed the opposite order
    // would report state 1 here. The bias is -600 - 60 = -660, so noon UTC is 23:00.
    QTest::newRow("Sydney in January (daylight)")
        << QByteArray("Australia/Sydney") << winter << 2 << -660 << -600 << -60 << QStringLiteral("+1100")
        << Utc(2026, 1, 15, 23, 0, 0) << QStringLiteral("AEST") << QStringLiteral("AEDT") << Utc(2026, 10, 4, 2, 0, 0)
        << Utc(2026, 4, 5, 3, 0, 0);
    QTest::newRow("Sydney in July (standard)")
        << QByteArray("Australia/Sydney") << summer << 1 << -600 << -600 << -60 << QStringLiteral("+1000")
        << Utc(2026, 7, 1, 22, 0, 0) << QStringLiteral("AEST") << QStringLiteral("AEDT") << Utc(2026, 10, 4, 2, 0, 0)
        << Utc(2026, 4, 5, 3, 0, 0);
    Q_UNUSED(zero);
}

void TestRemoteLogic::timeZone() {
    QFETCH(QByteArray, zone);
    QFETCH(qint64, at);
    QFETCH(int, state);
    QFETCH(QDateTime, dateDaylight);
    QFETCH(QDateTime, dateStandard);
    QFETCH(QString, nameDaylight);
    // Has to stand before cTimeZone is constructed, as the zone is taken from the process. It is
    // destroyed last, after the checks below.
    const ZoneScope scope(zone);
    cTimeZone tz(at);
    QCOMPARE(tz.State(), state);
    QTEST(tz.Bias(), "bias");
    QTEST(tz.BiasUtc(), "biasUtc");
    QTEST(tz.BiasDaylight(), "biasDaylight");
    QCOMPARE(tz.BiasStandard(), 0);
    QTEST(tz.Offset(), "offset");
    QTEST(tz.TimeLocal(), "local");
    QCOMPARE(tz.TimeUtc(), QDateTime::fromSecsSinceEpoch(at, Qt::UTC));
    QTEST(tz.NameStandard(), "nameStandard");
    // In a zone without daylight time the table has no name or dates to compare, so these columns
    // are left out for state 0.
    if (state != 0) {
        QCOMPARE(tz.NameDaylight(), nameDaylight);
        QCOMPARE(tz.DateDaylight(), dateDaylight);
        QCOMPARE(tz.DateStandard(), dateStandard);
    }
    // The array is indexed by state, so its order must follow the values 0, 1 and 2. State 0 gives
    // the sentence about an undeterminable zone even though Tokyo or UTC is known perfectly well.
    const QString names[] = {QStringLiteral("The system cannot determine the current time zone."),
                             QStringLiteral("Standard Time"), QStringLiteral("Daylight Savings Time")};
    QCOMPARE(tz.CurrentRangeName(), names[state]);
    QCOMPARE(modWebGeneral::FormatHttpDate(tz.TimeUtc()), modWebGeneral::FormatHttpDate(QDateTime::fromSecsSinceEpoch(at, Qt::UTC)));
}

void TestRemoteLogic::timeZoneNowMatchesClock_data() {
    QTest::addColumn<QByteArray>("zone");
    for (const char* zone : {"Asia/Tokyo", "Asia/Kolkata", "America/New_York", "Australia/Sydney", "UTC", "EST5EDT"})
        QTest::newRow(zone) << QByteArray(zone);
}

void TestRemoteLogic::timeZoneNowMatchesClock() {
    // Whatever the zone and the season, the Date header is the system's UTC time.
    QFETCH(QByteArray, zone);
    const ZoneScope scope(zone);
    // One second of margin on each side: a reading cut to whole seconds may lie slightly before
    // the moment taken here. 12:00:00.7 cut to 12:00:00 still falls after 11:59:59.7.
    const QDateTime before = QDateTime::currentDateTimeUtc().addSecs(-1);
    // Without an argument the object describes the present moment, so which state it reports
    // depends on the season of the run; the test therefore asks only that it be valid and agree
    // with CurrentRange.
    cTimeZone tz;
    const QDateTime utc = tz.TimeUtc();
    const QDateTime after = QDateTime::currentDateTimeUtc().addSecs(1);
    QVERIFY(tz.State() >= 0);
    QVERIFY2(utc >= before && utc <= after, qPrintable(utc.toString(Qt::ISODate)));
    QCOMPARE(tz.CurrentRange(), tz.State());
}

// With year 0 the rule recurs: day is then the occurrence of the weekday in the month, with Sunday
// as 0, and 5 means the last one. With a year given, day is the day of the month and the current
// year plays no part.
void TestRemoteLogic::systemTimeRule_data() {
    QTest::addColumn<int>("year");
    QTest::addColumn<int>("month");
    QTest::addColumn<int>("weekday");
    QTest::addColumn<int>("day");
    QTest::addColumn<int>("currentYear");
    QTest::addColumn<QDateTime>("date");
    // 1 March 2026 is itself a Sunday, so the second one is the 8th. The following row has the
    // first Sunday on the 1st, where adding a week too many would show.
    QTest::newRow("second Sunday of March") << 0 << 3 << 0 << 2 << 2026 << Utc(2026, 3, 8, 2, 30, 15);
    QTest::newRow("first Sunday of November") << 0 << 11 << 0 << 1 << 2026 << Utc(2026, 11, 1, 2, 30, 15);
    // October 2026 has four Sundays, the 4th, 11th, 18th and 25th. The fifth would fall on 1
    // November, so the result must step back to the 25th; January in the next row really has five
    // Saturdays and keeps the 31st.
    QTest::newRow("last Sunday of October") << 0 << 10 << 0 << 5 << 2026 << Utc(2026, 10, 25, 2, 30, 15);
    QTest::newRow("last Saturday of a month with five") << 0 << 1 << 6 << 5 << 2026 << Utc(2026, 1, 31, 2, 30, 15);
    QTest::newRow("fourth Friday") << 0 << 2 << 5 << 4 << 2024 << Utc(2024, 2, 23, 2, 30, 15);
    QTest::newRow("absolute date") << 2025 << 4 << 3 << 9 << 2026 << Utc(2025, 4, 9, 2, 30, 15);
}

void TestRemoteLogic::systemTimeRule() {
    QFETCH(int, year);
    QFETCH(int, month);
    QFETCH(int, weekday);
    QFETCH(int, day);
    QFETCH(int, currentYear);
    SystemTime rule;
    rule.wYear = year;
    rule.wMonth = month;
    rule.wDayOfWeek = weekday;
    rule.wDay = day;
    rule.wHour = 2;
    rule.wMinute = 30;
    rule.wSecond = 15;
    // Milliseconds are set although the expected dates have none, which shows that they are
    // dropped in the conversion.
    rule.wMilliseconds = 999;
    QTEST(timezonedetail::SystemTimeToDate(rule, currentYear), "date");
}

void TestRemoteLogic::trimNull_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("trimmed");
    // The length of 8 keeps the embedded NULs in the string. Text after the first NUL is ignored,
    // even when it is not blank.
    QTest::newRow("cut at NUL") << QString::fromUtf16(u"JST\0\0\0 x", 8) << QStringLiteral("JST");
    QTest::newRow("starts with NUL") << QString::fromUtf16(u"\0JST", 4) << QString();
    // Trimming and cutting exclude each other: when a NUL ends the text, the blanks before it are
    // kept, and only text without a NUL is stripped of its outer blanks.
    QTest::newRow("spaces kept before NUL") << QString::fromUtf16(u" A \0", 4) << QStringLiteral(" A ");
    QTest::newRow("no NUL: trimmed") << QStringLiteral("  Tokyo Standard Time  ") << QStringLiteral("Tokyo Standard Time");
    // 32 characters with no NUL at all. The function must not depend on finding a terminator or
    // give up the last character for one.
    const QString full = QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZ012345");
    QTest::newRow("full 32 units") << full << full;
}

void TestRemoteLogic::trimNull() {
    QFETCH(QString, text);
    QTEST(timezonedetail::TrimNull(text), "trimmed");
}

void TestRemoteLogic::reachableAddress_data() {
    using modGetIP::InterfaceAddress;
    QTest::addColumn<QList<InterfaceAddress>>("addresses");
    QTest::addColumn<QString>("chosen");
    // The three flags are, in order, up, carrier present and loopback, as the entries below show:
    // one that is up without a carrier has true, false, false.
    const InterfaceAddress lo{QStringLiteral("127.0.0.1"), true, true, true};
    const InterfaceAddress down{QStringLiteral("10.1.2.3"), false, false, false};
    const InterfaceAddress noCarrier{QStringLiteral("10.9.8.7"), true, false, false};
    // 169.254 addresses are assigned by a machine to itself when no other is to be had. A phone
    // elsewhere in the network could not count on reaching one, so it is skipped although its
    // interface is up.
    const InterfaceAddress linkLocal{QStringLiteral("169.254.10.20"), true, true, false};
    const InterfaceAddress lan{QStringLiteral("192.168.1.20"), true, true, false};
    const InterfaceAddress wifi{QStringLiteral("172.16.0.5"), true, true, false};
    // The first suitable entry wins, in the order of the list: both lan and wifi would do, and lan
    // stands first.
    QTest::newRow("loopback first") << QList<InterfaceAddress>{lo, lan, wifi} << lan.address;
    QTest::newRow("down skipped") << QList<InterfaceAddress>{lo, down, wifi} << wifi.address;
    QTest::newRow("up without carrier skipped") << QList<InterfaceAddress>{noCarrier, wifi} << wifi.address;
    QTest::newRow("link-local skipped") << QList<InterfaceAddress>{linkLocal, lan} << lan.address;
    // When nothing qualifies the result is empty. There is no falling back on a loopback or
    // link-local address, so callers have to be ready for an empty string.
    QTest::newRow("only link-local and no carrier") << QList<InterfaceAddress>{lo, linkLocal, noCarrier} << QString();
    QTest::newRow("only loopback") << QList<InterfaceAddress>{lo} << QString();
    QTest::newRow("none") << QList<InterfaceAddress>{} << QString();
}

void TestRemoteLogic::reachableAddress() {
    QFETCH(QList<modGetIP::InterfaceAddress>, addresses);
    QTEST(modGetIP::FirstReachable(addresses), "chosen");
}

void TestRemoteLogic::addressOfThisMachine() {
    // The result depends on the machine that runs the test, so only its form is checked: if there
    // is an address, it must parse and be IPv4.
    const QString address = modGetIP::GetIPAddress();
    if (address.isEmpty()) return;  // a machine without any address at all
    QHostAddress parsed;
    QVERIFY2(parsed.setAddress(address), qPrintable(address));
    QCOMPARE(parsed.protocol(), QAbstractSocket::IPv4Protocol);
}

void TestRemoteLogic::freePorts_data() {
    QTest::addColumn<bool>("preferredTaken");
    QTest::newRow("preferred ports free") << false;
    QTest::newRow("preferred ports all taken") << true;
}

void TestRemoteLogic::freePorts() {
    QFETCH(bool, preferredTaken);
    // The servers are held here until the test ends. A QTcpServer that went out of scope would
    // close and free its port before FreePorts is asked.
    std::vector<std::unique_ptr<QTcpServer>> squatters;
    if (preferredTaken) {
        for (quint16 port : remote::kPreferredPorts) {
            auto squatter = std::make_unique<QTcpServer>();
            // Listening may fail because another program has the port already. Such a port is
            // taken anyway for the purpose of this test, so the failed server is simply dropped.
            if (squatter->listen(QHostAddress::Any, port)) squatters.push_back(std::move(squatter));
        }
    }
    const QList<quint16> ports = remote::FreePorts(5);
    // Asking for five promises at most five. While the preferred ports are free, the test is
    // content with one or more.
    QVERIFY(!ports.isEmpty());
    QVERIFY(ports.size() <= 5);
    for (quint16 port : ports) {
        // Ports below 1024 need special rights on Unix systems, so offering one to an ordinary
        // user would lead to a failed start.
        QVERIFY(port >= 1024);
        // The probe lives for one turn of the loop, so each port is given back before the next is
        // tried.
        QTcpServer probe;
        QVERIFY2(probe.listen(QHostAddress::Any, port), qPrintable(QString::number(port)));
        if (preferredTaken)
            QVERIFY(std::find(std::begin(remote::kPreferredPorts), std::end(remote::kPreferredPorts), port) ==
                    std::end(remote::kPreferredPorts));
    }
    // With all preferred ports occupied the list has to be filled up from others, to the full
    // number asked for.
    if (preferredTaken) QCOMPARE(ports.size(), 5);
}

// Supplies a main with a QCoreApplication, which the sockets in freePorts can use without any
// display. The moc output is included after it because a class with Q_OBJECT is defined in this
// source and not in a header.
QTEST_GUILESS_MAIN(TestRemoteLogic)
#include "tst_remote_logic.moc"
