// The demo karaoke service, through real HTTP against the real process, and
// its page writer read back by the documented page rules.
#include "DemoHttp.h"
#include "DemoPages.h"
#include "platform/Cp932.h"
#include "playback/Ranking.h"
#include "support/DemoService.h"
#include "support/TestEnv.h"

#include <QElapsedTimer>
#include <QNetworkAccessManager>
#include <QNetworkCookieJar>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QTcpSocket>
#include <QtTest>

#include <zlib.h>

using namespace demo;

namespace {

// A result page read by the rules the player's scraper follows: banner, TAB LF
// "<table", row markers, the 8-TAB title line, the 6-TAB second and singer
// lines, links up to the next "/table>".
struct Row {
    // Title, singer and links are kept as the page writes them, entities included. Tests therefore
    // compare with HtmlEscape() of the catalogue text and with links containing "&amp;".
    QString title;
    QString singer;
    QStringList links;
};

// The text from the first ">" up to the next "<": "<td>abc</td>" gives "abc". Without a ">" the
// result is empty; without a later "<" the rest of the line is taken.
QString CellText(const QString& line) {
    const qsizetype gt = line.indexOf(u'>');
    if (gt < 0) return {};
    const qsizetype lt = line.indexOf(u'<', gt + 1);
    return line.mid(gt + 1, lt < 0 ? -1 : lt - gt - 1);
}

// Walks the page with a chain of searches, each starting where the one before ended. A failed
// search passes -1 down the chain, so a single test of `end` covers them all. Without the banner
// there are no rows, whatever else the page holds.
QVector<Row> ReadRows(const QString& page, bool* banner) {
    QVector<Row> rows;
    const qsizetype b = page.indexOf(QStringLiteral("</b>件がヒットしました"));
    *banner = b >= 0;
    if (b < 0) return rows;
    // The leading line feed fixes the indentation exactly: a line with six TABs cannot pass for
    // one with eight, nor the other way round.
    const QString titleStart = u'\n' + QString(8, u'\t') + QStringLiteral("<td");
    const QString cellStart = u'\n' + QString(6, u'\t') + QStringLiteral("<td");
    const qsizetype table = page.indexOf(QStringLiteral("\t\n<table"), b);
    // When the table start is not found, the row markers are looked for from the top of the page.
    qsizetype pos = table < 0 ? 0 : table + 1;
    for (;;) {
        const qsizetype marker = page.indexOf(QStringLiteral("bgcolor=\"#e0e0e0\""), pos);
        if (marker < 0) break;
        const qsizetype t = page.indexOf(titleStart, marker);
        const qsizetype te = t < 0 ? -1 : page.indexOf(u'\n', t + 1);
        // The search starts on the line feed that ends the title line, not after it, because
        // `cellStart` itself begins with a line feed. Starting one further would skip a cell on
        // the very next line.
        const qsizetype c = te < 0 ? -1 : page.indexOf(cellStart, te);
        const qsizetype ce = c < 0 ? -1 : page.indexOf(u'\n', c + 1);
        const qsizetype s = ce < 0 ? -1 : page.indexOf(cellStart, ce);
        const qsizetype se = s < 0 ? -1 : page.indexOf(u'\n', s + 1);
        const qsizetype end = se < 0 ? -1 : page.indexOf(QStringLiteral("/table>"), se);
        if (end < 0) {
            // A broken row is reported as a row with an impossible title, so comparisons of count
            // or title fail instead of passing over it.
            rows.append(Row{QStringLiteral("<malformed>"), {}, {}});
            break;
        }
        Row row{CellText(page.mid(t, te - t)), CellText(page.mid(s, se - s)), {}};
        const QString block = page.mid(se, end - se);
        // A link runs up to its closing quote, which is not included. The search goes on from that
        // quote, and a link without one ends the loop.
        for (qsizetype l = 0; (l = block.indexOf(QStringLiteral("streaming.php?"), l)) >= 0;) {
            const qsizetype q = block.indexOf(QStringLiteral("\">"), l);
            if (q < 0) break;
            row.links << block.mid(l, q - l);
            l = q;
        }
        rows.append(row);
        // Goes on right after the title line, not after the link block, so a marker inside the
        // block would count as a further row.
        pos = te + 1;
    }
    return rows;
}

// Builds the query by hand, because QUrl's own encoding would differ from these rules. An "&" in
// the text stays raw, which the service has to cope with.
QString SearchUrl(const DemoService& service, const QString& text, SearchField field, MatchMode mode) {
    // The player's own encoding: bytes of 0x80 and up, and the byte after a
    // lead byte, as %XX; a space as "+"; everything else as it is.
    QByteArray encoded;
    // Set by an escaped byte and cleared by the next one. 表a is 95 5C 61 and gives "%95%5Ca".
    // Half-width kana set it too although they are single bytes, so ｱA gives "%B1%41", the form
    // the decoding test also covers.
    bool pair = false;
    for (char c : platform::ToCp932(text)) {
        const unsigned char u = static_cast<unsigned char>(c);
        if (u >= 0x80 || pair) {
            encoded += '%' + QByteArray::number(u, 16).toUpper().rightJustified(2, '0');
            pair = !pair;
        } else if (c == ' ') {
            encoded += '+';
        } else {
            encoded += c;
        }
    }
    // ken_c selects titles (1) or singers (2), and keybord_flg a match at the start (b) or
    // anywhere (k).
    return service.memberUrl() + QStringLiteral("search_result.php?&keybord_name=") + QString::fromLatin1(encoded) +
           QStringLiteral("&more_search_flg=m&ken_c=") + (field == SearchField::Title ? u'1' : u'2') +
           QStringLiteral("&keybord_flg=") + (mode == MatchMode::Prefix ? u'b' : u'k') + QStringLiteral("&year=-");
}

// Decodes the body as CP932 without consulting the reply's headers.
QString Page(const DemoService::Reply& reply) { return platform::FromCp932(reply.body); }

// Unpacks a whole compressed body, or returns an empty array when the data is damaged or stops
// early, so a cut body cannot pass for a shorter page.
QByteArray Inflate(const QByteArray& data) {
    z_stream z{};
    // Adding 32 to the window bits makes zlib recognise a gzip or a zlib header by itself, so one
    // function serves both codings.
    if (inflateInit2(&z, 15 + 32) != Z_OK) return {};
    QByteArray out;
    char buffer[16384];
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    z.avail_in = uInt(data.size());
    int rc = Z_OK;
    // Each pass offers a fresh buffer and appends what was filled. The loop ends at the end of the
    // stream or at an error, which includes running out of input.
    while (rc == Z_OK) {
        z.next_out = reinterpret_cast<Bytef*>(buffer);
        z.avail_out = sizeof buffer;
        rc = inflate(&z, Z_NO_FLUSH);
        out.append(buffer, qsizetype(sizeof buffer - z.avail_out));
    }
    inflateEnd(&z);
    return rc == Z_STREAM_END ? out : QByteArray();
}

// A raw exchange on one socket: what the service sent until it closed, or
// until `timeoutMs` passed; `closed` tells which.
QByteArray RawExchange(quint16 port, const QByteArray& request, int timeoutMs, bool* closed) {
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, port);
    // When no connection comes about, `closed` is left as the caller set it.
    if (!socket.waitForConnected(5000)) return {};
    socket.write(request);
    QByteArray got;
    QElapsedTimer clock;
    clock.start();
    *closed = false;
    while (clock.elapsed() < timeoutMs) {
        // The state is looked at before each wait, so a close by the service ends the loop early.
        // If time runs out first, `closed` stays false.
        if (socket.state() != QAbstractSocket::ConnectedState) {
            *closed = true;
            break;
        }
        // Short waits let the loop notice the deadline within about 100 ms even when nothing
        // arrives.
        socket.waitForReadyRead(100);
        got += socket.readAll();
    }
    // Bytes that arrived together with the close are still in the socket's buffer and belong to
    // the answer.
    got += socket.readAll();
    return got;
}

// The value of a header line of a response head ("" when it has none).
QByteArray HeadValue(const QByteArray& response, const QByteArray& name) {
    // Just the part before the blank line is searched, so body text that looks like a header is
    // not picked up.
    const QByteArray head = response.left(response.indexOf("\r\n\r\n"));
    for (const QByteArray& line : head.split('\n')) {
        const qsizetype colon = line.indexOf(':');
        // Names compare without regard to case and the first match wins. Trimming also removes the
        // carriage return that splitting at line feeds leaves behind.
        if (colon > 0 && line.left(colon).trimmed().compare(name, Qt::CaseInsensitive) == 0)
            return line.mid(colon + 1).trimmed();
    }
    return {};
}

// Empty until the blank line after the head has arrived, so callers can poll the body size while
// the head is still coming in.
QByteArray BodyOf(const QByteArray& response) {
    const qsizetype end = response.indexOf("\r\n\r\n");
    return end < 0 ? QByteArray() : response.mid(end + 4);
}

}  // namespace

class TestDemoService : public QObject {
    Q_OBJECT

private:
    // Members are destroyed in reverse order, so the environment outlives the service that was
    // started after it.
    TestEnv m_env;
    // The tests work out the expected hits from this copy and compare them with what the service
    // process sends.
    DemoCatalogue m_catalogue;
    std::unique_ptr<DemoService> m_service;
    // Holds the session from the login in initTestCase(). Tests that pass it act as a logged-in
    // member; those about logging in use a jar of their own.
    QNetworkCookieJar m_jar;

private slots:
    void initTestCase() {
        // The catalogue is checked before the service starts, so a broken catalogue is reported as
        // such.
        m_catalogue = LoadCatalogue(BundledCataloguePath());
        QVERIFY2(m_catalogue.error.isEmpty(), qPrintable(m_catalogue.error));
        m_service = std::make_unique<DemoService>();
        QVERIFY2(m_service->isRunning(), qPrintable(m_service->errorString()));
        QVERIFY(m_service->login(&m_jar, QStringLiteral("free")));
    }
    // Runs before each test function and each data row, so a switch set by a test that failed
    // halfway does not reach the next one.
    void init() { m_service->control(QStringLiteral("reset")); }

    // ------------------------------------------------------------ pure parts

    void catalogueCoversWhatTheTestsNeed() {
        // Later tests rely on these properties. Checking them here makes an unsuitable catalogue
        // fail under its own name and not as a puzzling paging error.
        QVERIFY(m_catalogue.songs.size() >= 300);
        QSet<QString> codes;
        for (const DemoSong& song : m_catalogue.songs) {
            for (const QString& v : song.variants) codes.insert(v);
            // Every title and singer survives the page's code page unchanged.
            QCOMPARE(platform::FromCp932(platform::ToCp932(song.title)), song.title);
            QCOMPARE(platform::FromCp932(platform::ToCp932(song.singer)), song.singer);
        }
        // Counted over the set, so a variant used by many songs counts once.
        QCOMPARE(codes.size(), 12);
        int largest = 0;
        for (const DemoSinger& singer : m_catalogue.singers) largest = std::max(largest, int(singer.songs.size()));
        // A singer with more songs than one page holds is needed by the singer paging test.
        QVERIFY(largest > kHitsPerPage);
        QVERIFY(SearchSongs(m_catalogue, QStringLiteral("あ"), MatchMode::Prefix).size() >= 300);
    }

    void decodeSearchText_data() {
        QTest::addColumn<QByteArray>("encoded");
        QTest::addColumn<QString>("text");
        QTest::newRow("kana") << QByteArray("%82%A0%82%A2") << QStringLiteral("あい");
        QTest::newRow("plus is a space") << QByteArray("AB+12") << QStringLiteral("AB 12");
        // The second byte of 表 is an ASCII backslash, so the escapes have to be joined as bytes
        // before the code page is applied.
        QTest::newRow("second byte below 0x80") << QByteArray("%95%5C") << QStringLiteral("表");
        QTest::newRow("half-width kana then ASCII") << QByteArray("%B1%41") << QStringLiteral("ｱA");
        // An "&" does not end the text here, and a "%" without two hex digits after it stands for
        // itself.
        QTest::newRow("raw ampersand and percent") << QByteArray("A&B%") << QStringLiteral("A&B%");
        // Mixes escaped ASCII, including an escaped plus that must not turn into a blank, with the
        // two-byte characters 勇気 right after an escaped percent sign.
        QTest::newRow("escaped ASCII") << QByteArray("Love+%26+Peace%2B%23%25%3D%3F100%25%97%45%8B%43")
                                       << QStringLiteral("Love & Peace+#%=?100%勇気");
        QTest::newRow("lower-case hex") << QByteArray("%82%a0") << QStringLiteral("あ");
        QTest::newRow("empty") << QByteArray() << QString();
    }
    void decodeSearchText() {
        QFETCH(QByteArray, encoded);
        QFETCH(QString, text);
        QCOMPARE(DecodeSearchText(encoded), text);
    }

    void matching_data() {
        QTest::addColumn<QString>("candidate");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("prefix");
        QTest::addColumn<bool>("partial");
        QTest::newRow("hiragana finds katakana") << QStringLiteral("アイ・ソング") << QStringLiteral("あい") << true << true;
        // Crosses several differences at once: hiragana against half-width katakana, a full-width
        // against a plain blank, and ど against ﾄﾞ, which is two characters because the voicing
        // mark stands apart.
        QTest::newRow("half-width katakana, full-width space") << QStringLiteral("ｻｸﾗ ﾄﾞﾛｯﾌﾟｽ") << QStringLiteral("さくら　ど") << true << true;
        QTest::newRow("half-width voiced") << QStringLiteral("ｻｸﾗ ﾄﾞﾛｯﾌﾟｽ") << QStringLiteral("サクラ ド") << true << true;
        QTest::newRow("ASCII case") << QStringLiteral("LOVE Song") << QStringLiteral("love") << true << true;
        QTest::newRow("full-width ASCII") << QStringLiteral("ＬＯＶＥ Rain") << QStringLiteral("Love r") << true << true;
        QTest::newRow("partial only") << QStringLiteral("Lovely Day") << QStringLiteral("day") << false << true;
        // An empty text is contained in any string, so a blank that were trimmed and then searched
        // for would match everything.
        QTest::newRow("blank finds nothing") << QStringLiteral("abc") << QStringLiteral(" ") << false << false;
    }
    void matching() {
        QFETCH(QString, candidate);
        QFETCH(QString, text);
        QFETCH(bool, prefix);
        QFETCH(bool, partial);
        // Both modes run on the same pair, so a row also shows where they differ: "day" occurs in
        // "Lovely Day" but does not begin it.
        QCOMPARE(Matches(candidate, text, MatchMode::Prefix), prefix);
        QCOMPARE(Matches(candidate, text, MatchMode::Partial), partial);
    }

    void searchQueryKeepsRawAmpersands() {
        // Splitting at every "&" would leave just "Rock " as the text. The name has to run on to
        // the next real parameter.
        const SearchQuery q = ParseSearchQuery("&keybord_name=Rock+&+Roll&more_search_flg=m&ken_c=2&keybord_flg=b&year=-");
        QVERIFY(q.hasText);
        QCOMPARE(q.text, QStringLiteral("Rock & Roll"));
        QCOMPARE(q.field, SearchField::Singer);
        QCOMPARE(q.mode, MatchMode::Prefix);
        QVERIFY(!q.hasStart);
        // A paging request carries no text, and the separate flags let the service tell it from a
        // new search.
        const SearchQuery paging = ParseSearchQuery("start=61");
        QVERIFY(!paging.hasText);
        QVERIFY(paging.hasStart);
        QCOMPARE(paging.start, 61);
    }

    // The cases are measured against a file of 1000 bytes, with `last` inclusive: "900-" ends at
    // 999, and "-10" means the last ten bytes, 990 to 999.
    void byteRanges_data() {
        QTest::addColumn<QByteArray>("header");
        QTest::addColumn<int>("kind");
        QTest::addColumn<qint64>("first");
        QTest::addColumn<qint64>("last");
        QTest::newRow("closed") << QByteArray("bytes=100-199") << int(ByteRange::Satisfiable) << qint64(100) << qint64(199);
        QTest::newRow("open") << QByteArray("bytes=900-") << int(ByteRange::Satisfiable) << qint64(900) << qint64(999);
        QTest::newRow("suffix") << QByteArray("bytes=-10") << int(ByteRange::Satisfiable) << qint64(990) << qint64(999);
        QTest::newRow("past the end clipped") << QByteArray("bytes=990-5000") << int(ByteRange::Satisfiable) << qint64(990) << qint64(999);
        // Offset 1000 is the first one past the end, so this is the boundary case.
        QTest::newRow("beyond") << QByteArray("bytes=1000-") << int(ByteRange::Unsatisfiable) << qint64(0) << qint64(0);
        // Several ranges and unreadable ones count as no range at all, which differs from a range
        // that cannot be satisfied.
        QTest::newRow("several") << QByteArray("bytes=0-1,5-6") << int(ByteRange::None) << qint64(0) << qint64(0);
        QTest::newRow("garbage") << QByteArray("bytes=x-") << int(ByteRange::None) << qint64(0) << qint64(0);
    }
    void byteRanges() {
        QFETCH(QByteArray, header);
        QFETCH(int, kind);
        QFETCH(qint64, first);
        QFETCH(qint64, last);
        const ByteRange r = ParseRange(header, 1000);
        QCOMPARE(int(r.kind), kind);
        // For the other kinds the two offsets in the table are mere fillers and are not compared.
        if (r.kind == ByteRange::Satisfiable) {
            QCOMPARE(r.first, first);
            QCOMPARE(r.last, last);
        }
    }

    void pagerNeverLinksAPageNumberThatContainsTheNext() {
        // 330 hits: page 301 is the last; its previous link (271) must not
        // read as "?start=331", and page 1 links 31 and nothing that starts with it.
        QVector<DemoSong> hits(330, m_catalogue.songs.first());
        for (int start = 1; start <= 301; start += kHitsPerPage) {
            const QString page = ResultPage(hits, start, QStringLiteral("x"));
            // With 30 hits a page, start 271 still has a next page (301 <= 330) and start 301 has
            // none (331 > 330).
            const bool more = start + kHitsPerPage <= hits.size();
            // This is a plain substring test, so looking for "?start=31" would also hit a link to
            // 310 or 311. The page must therefore not contain a longer number that begins like the
            // next one.
            QCOMPARE(page.contains(QStringLiteral("?start=%1").arg(start + kHitsPerPage)), more);
            for (int later = start + 2 * kHitsPerPage; later <= 400; later += kHitsPerPage)
                QVERIFY(!page.contains(QStringLiteral("?start=%1").arg(later)));
        }
    }

    void titlesAreEscapedInRows() {
        // The loop runs to the end, so the last title holding both an ampersand and a quote is
        // used.
        const DemoSong* song = nullptr;
        for (const DemoSong& s : m_catalogue.songs)
            if (s.title.contains(u'&') && s.title.contains(u'"')) song = &s;
        QVERIFY(song);
        bool banner = false;
        const QVector<Row> rows = ReadRows(ResultPage({*song}, 1, song->title), &banner);
        QVERIFY(banner);
        QCOMPARE(rows.size(), 1);
        // The escaped title has to come back whole, entities and all.
        QCOMPARE(rows[0].title, HtmlEscape(song->title));
    }

    // ------------------------------------------------------------ over HTTP

    void loginLeadsToTheMemberPage() {
        // A fresh jar, so that the session shared by the other tests stays as it is.
        QNetworkCookieJar jar;
        QVERIFY(m_service->login(&jar, QStringLiteral("yahoo"), QStringLiteral("花子"), QStringLiteral("pw")));
        const QList<QNetworkCookie> cookies = jar.cookiesForUrl(QUrl(m_service->baseUrl()));
        // The login leaves exactly one cookie, and scripts on a page cannot read it.
        QCOMPARE(cookies.size(), 1);
        QVERIFY(cookies[0].isHttpOnly());
        const auto top = m_service->get(m_service->memberUrl(QStringLiteral("yahoo")), &jar);
        QCOMPARE(top.status, 200);
        // The header matters for a browser; the test itself decodes the body without it.
        QCOMPARE(top.header("Content-Type"), QByteArray("text/html; charset=Shift_JIS"));
        QVERIFY(Page(top).contains(QStringLiteral("花子さん。ログインしています")));
        // Any member word works for a valid session.
        QVERIFY(Page(m_service->get(m_service->memberUrl(QStringLiteral("so-net")), &jar)).contains(QStringLiteral("ログインしています")));

        // An empty password is refused, and the refusal must leave no cookie behind.
        QNetworkCookieJar refused;
        QVERIFY(!m_service->login(&refused, QStringLiteral("free"), QStringLiteral("demo"), QString()));
        QVERIFY(refused.cookiesForUrl(QUrl(m_service->baseUrl())).isEmpty());
    }

    void memberPagesWithoutSessionAskForLogin() {
        // No jar is passed, so the request has no session. The status is 200 all the same: a
        // client has to tell the login page by its content.
        const auto reply = m_service->get(SearchUrl(*m_service, QStringLiteral("あ"), SearchField::Title, MatchMode::Prefix));
        QCOMPARE(reply.status, 200);
        const QString page = Page(reply);
        QVERIFY(!page.contains(QStringLiteral("件がヒットしました")));
        QVERIFY(page.contains(QStringLiteral("action=\"/login\"")));
        QVERIFY(!Page(m_service->get(m_service->memberUrl() + QStringLiteral("streaming.php?code=100001&type=B0000")))
                     .contains(m_service->downloadPrefix()));
    }

    void openSessionServesMemberPagesWithoutLogin() {
        DemoService::Options options;
        // Starts a second service process for this test, so the shared one keeps asking for a
        // login.
        options.extraArguments = {QStringLiteral("--open-session")};
        DemoService open(options);
        QVERIFY2(open.isRunning(), qPrintable(open.errorString()));
        const auto reply = open.get(SearchUrl(open, QStringLiteral("あ"), SearchField::Title, MatchMode::Prefix));
        QVERIFY(Page(reply).contains(QStringLiteral("件がヒットしました")));
        // Paging continues the guest's last search.
        QVERIFY(Page(open.get(open.memberUrl() + QStringLiteral("search_result.php?start=31")))
                    .contains(QStringLiteral("件がヒットしました")));
    }

    // Follows the paging as the player would: the search address fetches the first page, and the
    // later ones are asked for by their start number alone, which works only while the service
    // remembers the session's search.
    void titleSearchPagesThroughAllHits() {
        const QString text = QStringLiteral("あ");
        const QVector<DemoSong> expected = SearchSongs(m_catalogue, text, MatchMode::Prefix);
        // Enough hits that the start numbers go beyond 300, where they could be confused with 31.
        QVERIFY(expected.size() > 10 * kHitsPerPage);
        QString page = Page(m_service->get(SearchUrl(*m_service, text, SearchField::Title, MatchMode::Prefix), &m_jar));
        QVERIFY(page.contains(QStringLiteral("<b>%1</b>件がヒットしました").arg(expected.size())));
        for (int start = 1;; start += kHitsPerPage) {
            bool banner = false;
            const QVector<Row> rows = ReadRows(page, &banner);
            QVERIFY2(banner, qPrintable(QStringLiteral("page %1").arg(start)));
            // The last page is usually shorter: with 310 hits, start 301 leaves min(30, 310 - 300)
            // = 10 rows.
            const int count = std::min<int>(kHitsPerPage, int(expected.size()) - (start - 1));
            QCOMPARE(rows.size(), count);
            for (int i = 0; i < count; ++i) {
                const DemoSong& song = expected[start - 1 + i];
                QCOMPARE(rows[i].title, HtmlEscape(song.title));
                QCOMPARE(rows[i].singer, HtmlEscape(song.singer));
                // One link per variant of the song; the first is then compared in full, with its
                // ampersand still escaped.
                QCOMPARE(rows[i].links.size(), song.variants.size());
                QCOMPARE(rows[i].links.value(0),
                         QStringLiteral("streaming.php?code=%1&amp;type=%2").arg(song.code, song.variants[0]));
            }
            const QString next = QStringLiteral("?start=%1").arg(start + kHitsPerPage);
            // `start` counts from 1, so start - 1 + 30 is the number of hits shown so far. With
            // 330 hits this ends the loop at start 301, since 330 < 330 is false.
            const bool more = start - 1 + kHitsPerPage < expected.size();
            QCOMPARE(page.contains(next), more);
            if (!more) break;
            page = Page(m_service->get(m_service->memberUrl() + QStringLiteral("search_result.php") + next, &m_jar));
        }
    }

    void singerSearchListsSingersWhosePagesPage() {
        // A partial match on a reading in kana, which must find nobody because the names are
        // written in kanji or katakana.
        const QString page = Page(m_service->get(SearchUrl(*m_service, QStringLiteral("ほしの"), SearchField::Singer, MatchMode::Partial), &m_jar));
        QVERIFY(!page.contains(QStringLiteral("件がヒットしました")));  // a list of singers, not songs
        // Names are matched as written: 星野 is not found by its reading.
        QVERIFY(!page.contains(QStringLiteral("アーティスト名</td>")));

        const QString list = Page(m_service->get(SearchUrl(*m_service, QStringLiteral("ミライ"), SearchField::Singer, MatchMode::Partial), &m_jar));
        const qsizetype table = list.indexOf(QStringLiteral("アーティスト名</td>"));
        QVERIFY(table >= 0);
        const qsizetype tableEnd = list.indexOf(QStringLiteral("</table>"), table);
        QVERIFY(tableEnd > table);
        // Narrowed to the singers' table, so a link elsewhere on the page cannot be taken for a
        // singer.
        const QString part = list.mid(table, tableEnd - table);
        const qsizetype a = part.indexOf(QStringLiteral("<a href="));
        QVERIFY(a >= 0);
        const qsizetype q1 = part.indexOf(u'"', a);
        // The address between the two quotes after the href.
        const QString link = part.mid(q1 + 1, part.indexOf(u'"', q1 + 1) - q1 - 1);
        QVERIFY(part.indexOf(QStringLiteral("</a>"), a) > a);
        QVERIFY(link.startsWith(QStringLiteral("artist.php?id=")));

        // "artist.php?id=" is 14 characters long, so the number starts there.
        const int id = link.mid(14).toInt();
        const QVector<DemoSong> songs = m_catalogue.songsOf(id);
        QVERIFY(songs.size() > kHitsPerPage);  // 星野ミライ has a second page
        bool banner = false;
        const QString first = Page(m_service->get(m_service->memberUrl() + link, &m_jar));
        QCOMPARE(ReadRows(first, &banner).size(), kHitsPerPage);
        QVERIFY(first.contains(QStringLiteral("?start=31")));
        // The second page is asked for through the search page without naming the singer, so
        // opening the singer's page must have made that list the session's current one.
        const QString second = Page(m_service->get(m_service->memberUrl() + QStringLiteral("search_result.php?start=31"), &m_jar));
        const QVector<Row> rows = ReadRows(second, &banner);
        // The remainder after one full page. It also has to fit on this page, as no link to start
        // 61 may follow.
        QCOMPARE(rows.size(), songs.size() - kHitsPerPage);
        QCOMPARE(rows.last().title, HtmlEscape(songs.last().title));
        QVERIFY(!second.contains(QStringLiteral("?start=61")));
    }

    void streamingPageHoldsTheDownloadLink() {
        const QString page = Page(m_service->get(m_service->memberUrl() + QStringLiteral("streaming.php?code=100001&type=B0101"), &m_jar));
        // The link is cut from its known prefix up to the closing quote, the way it stands in the
        // page.
        const qsizetype at = page.indexOf(m_service->downloadPrefix());
        QVERIFY(at >= 0);
        const QString link = page.mid(at, page.indexOf(u'"', at) - at);
        // The file name joins the song's code and the variant.
        QCOMPARE(link, m_service->downloadBase() + QStringLiteral("/dl/100001_B0101.wmv"));
        // A variant the song lacks, or an unknown song: no link at all.
        QVERIFY(!Page(m_service->get(m_service->memberUrl() + QStringLiteral("streaming.php?code=999999&type=B0000"), &m_jar))
                     .contains(m_service->downloadPrefix()));
    }

    void rankingLinksPlainVariants() {
        const QString page = Page(m_service->get(m_service->memberUrl() + QStringLiteral("ranking.php"), &m_jar));
        // The quote and bracket after B0000 tie the count to links that end with this variant.
        QCOMPARE(int(page.count(QStringLiteral("type=B0000\">"))), kRankingPlainLinks);
        QVERIFY(page.count(QStringLiteral("streaming.php?code=")) > kRankingPlainLinks);
        // Read as the player reads it: a full pool of plain links whose pages hold a download link.
        const QStringList pool = ranking::PoolFromPage(page);
        // The page has to offer enough plain links to fill the player's pool.
        QCOMPARE(pool.size(), ranking::kPoolSize);
        // The two ends of the pool stand for the rest, which saves a request per entry. The links
        // must carry a plain "&", because they are appended to the address as they are.
        for (const QString& link : {pool.first(), pool.last()}) {
            QVERIFY(link.endsWith(QStringLiteral("&type=B0000")));
            QVERIFY(Page(m_service->get(m_service->memberUrl() + link, &m_jar)).contains(m_service->downloadBase()));
        }
    }

    void rankingWithoutPlainVariants() {
        m_service->control(QStringLiteral("set?no_plain_ranking=1"));
        const QString page = Page(m_service->get(m_service->memberUrl() + QStringLiteral("ranking.php"), &m_jar));
        // The page still has links, so the empty pool comes from the lack of plain variants and
        // not from an empty page.
        QVERIFY(page.count(QStringLiteral("streaming.php?code=")) > 0);
        QVERIFY(!page.contains(QStringLiteral("type=B0000")));
        QVERIFY(ranking::PoolFromPage(page).isEmpty());
    }

    // An empty `coding` means that the reply carries no Content-Encoding header.
    void compressionFollowsAcceptEncoding_data() {
        QTest::addColumn<QByteArray>("accept");
        QTest::addColumn<QByteArray>("coding");
        QTest::newRow("player's header") << QByteArray("gzip, deflate") << QByteArray("gzip");
        QTest::newRow("deflate only") << QByteArray("deflate") << QByteArray("deflate");
        // A quality of 0 forbids the coding, so finding the word "gzip" in the header is not
        // enough.
        QTest::newRow("gzip refused") << QByteArray("gzip;q=0, identity") << QByteArray();
        QTest::newRow("identity") << QByteArray("identity") << QByteArray();
    }
    void compressionFollowsAcceptEncoding() {
        QFETCH(QByteArray, accept);
        QFETCH(QByteArray, coding);
        const QString url = m_service->memberUrl() + QStringLiteral("ranking.php");
        // The uncompressed page is the reference: whatever the coding, the unpacked body must
        // match it byte for byte.
        const auto plain = m_service->get(url, &m_jar);
        const auto reply = m_service->get(url, &m_jar, {{"Accept-Encoding", accept}});
        QCOMPARE(reply.status, 200);
        QCOMPARE(reply.header("Content-Encoding"), coding);
        QCOMPARE(coding.isEmpty() ? reply.body : Inflate(reply.body), plain.body);
    }

    void controlSwitchesChangePages() {
        const QString url = m_service->memberUrl() + QStringLiteral("ranking.php");
        // Fetched before a switch is set, as the reference for the cut page further down.
        const auto normal = m_service->get(url, &m_jar);

        QVERIFY(!m_service->control(QStringLiteral("set?delay_ms=1500")).isEmpty());
        QElapsedTimer clock;
        clock.start();
        QCOMPARE(m_service->get(url, &m_jar).status, 200);
        // Slightly less than the delay set, to allow for timer granularity.
        QVERIFY(clock.elapsed() >= 1400);

        // Each command also takes back the switch before it, so just one effect is tested at a
        // time.
        m_service->control(QStringLiteral("set?delay_ms=0&error_page=1"));
        const auto error = m_service->get(url, &m_jar);
        QCOMPARE(error.status, 500);
        QVERIFY(!Page(error).contains(QStringLiteral("streaming.php?")));

        m_service->control(QStringLiteral("set?error_page=0&truncate=1"));
        const auto cut = m_service->get(url, &m_jar);
        QCOMPARE(cut.status, 200);
        // The body stops at half its length while the status stays 200, so the status does not
        // give the cut away.
        QCOMPARE(cut.body, normal.body.left(normal.body.size() / 2));

        m_service->control(QStringLiteral("set?truncate=0&no_link=1"));
        QVERIFY(!Page(m_service->get(m_service->memberUrl() + QStringLiteral("streaming.php?code=100001&type=B0000"), &m_jar))
                     .contains(m_service->downloadPrefix()));

        m_service->control(QStringLiteral("reset"));
        // The same request that gave no link a moment ago must give one again, which shows that
        // the reset reached the switch.
        QVERIFY(Page(m_service->get(m_service->memberUrl() + QStringLiteral("streaming.php?code=100001&type=B0000"), &m_jar))
                    .contains(m_service->downloadPrefix()));
        // An unknown switch is answered with nothing, unlike the accepted one above.
        QVERIFY(m_service->control(QStringLiteral("set?no_such_switch=1")).isEmpty());
    }

    void requestLogHoldsWhatWasSent() {
        // The login and earlier tests have left requests in the log; clearing it makes the count
        // below exact.
        m_service->clearLog();
        m_service->get(m_service->memberUrl() + QStringLiteral("ranking.php"), &m_jar, {{"X-Probe", "yes"}});
        const QStringList blocks = m_service->requestBlocks();
        QCOMPARE(blocks.size(), 1);
        QVERIFY(blocks[0].startsWith(QStringLiteral("GET /free/ranking.php HTTP/1.1\n")));
        // The leading line feed makes sure the header starts a line of its own.
        QVERIFY(blocks[0].contains(QStringLiteral("\nX-Probe: yes")));
        m_service->clearLog();
        QVERIFY(m_service->requestBlocks().isEmpty());
    }

    void downloadIsAnAsfVideoWithRanges() {
        const QString url = m_service->downloadBase() + QStringLiteral("/dl/100001_B0000.wmv");
        // No jar is passed: the download works without a session.
        const auto whole = m_service->get(url, nullptr, {}, 180000);  // the first request may make the video
        QCOMPARE(whole.status, 200);
        QVERIFY(whole.body.startsWith(QByteArray::fromHex("3026B2758E66CF11")));
        QCOMPARE(whole.header("Content-Length").toLongLong(), whole.body.size());

        // Both ends are inclusive, so 100-199 is 100 bytes.
        const auto part = m_service->get(url, nullptr, {{"Range", "bytes=100-199"}});
        QCOMPARE(part.status, 206);
        QCOMPARE(part.header("Content-Range"), "bytes 100-199/" + QByteArray::number(whole.body.size()));
        QCOMPARE(part.body, whole.body.mid(100, 100));

        // An offset equal to the size lies one past the last byte, which makes the range
        // unsatisfiable.
        const auto beyond = m_service->get(url, nullptr, {{"Range", "bytes=" + QByteArray::number(whole.body.size()) + "-"}});
        QCOMPARE(beyond.status, 416);
        // A variant that cannot be had for this song and a name with an escaped slash are both
        // answered as not found.
        QCOMPARE(m_service->get(m_service->downloadBase() + QStringLiteral("/dl/100001_B0303.wmv")).status, 404);
        QCOMPARE(m_service->get(m_service->downloadBase() + QStringLiteral("/dl/..%2F100001_B0000.wmv")).status, 404);
    }

    void downloadSwitchesPaceStallAndCut() {
        // Written by hand for the raw sockets below, which show when bytes come and when the
        // connection closes. "Connection: close" makes the service close after the answer.
        const QByteArray request = "GET /dl/100001_B0000.wmv HTTP/1.1\r\nHost: localhost\r\nConnection: close\r\n\r\n";
        bool closed = false;

        m_service->control(QStringLiteral("set?rate=100000"));
        QElapsedTimer clock;
        clock.start();
        const auto paced = m_service->get(m_service->downloadBase() + QStringLiteral("/dl/100001_B0000.wmv"), nullptr,
                                          {{"Range", "bytes=0-149999"}});
        QCOMPARE(paced.body.size(), 150000);
        // At this rate the bytes take 1.5 s; the lower limit leaves room for a first burst.
        QVERIFY(clock.elapsed() >= 1200);  // 150 kB at 100 kB/s cannot come sooner

        m_service->control(QStringLiteral("set?rate=0&cut_after=5000"));
        QByteArray got = RawExchange(quint16(m_service->port()), request, 30000, &closed);
        // The close has to come from the service. A timeout would leave `closed` false.
        QVERIFY(closed);
        // The limit counts body bytes; the head is not part of the 5000.
        QCOMPARE(BodyOf(got).size(), 5000);

        m_service->control(QStringLiteral("set?cut_after=0&stall_after=3000"));
        // A socket held by the test itself, because RawExchange() would give its connection up
        // before the release.
        QTcpSocket socket;
        socket.connectToHost(QHostAddress::LocalHost, quint16(m_service->port()));
        QVERIFY(socket.waitForConnected(30000));
        socket.write(request);
        // Still holds the answer of the cut download, which would spoil the counts.
        got.clear();
        // The comma expression reads what has arrived and then tests the size, on every poll.
        QTRY_VERIFY_WITH_TIMEOUT((got += socket.readAll(), BodyOf(got).size() >= 3000), 60000);
        QCOMPARE(BodyOf(got).size(), 3000);
        QCOMPARE(socket.state(), QAbstractSocket::ConnectedState);  // stalled, not closed

        // Released, the stalled download goes on to its end.
        QVERIFY(m_service->control(QStringLiteral("release")).contains("downloads=1"));
        // The head was sent before the stall and states the full length, so the end of the
        // download is known in advance.
        const qint64 length = HeadValue(got, "Content-Length").toLongLong();
        QVERIFY(length > 3000);
        QTRY_VERIFY_WITH_TIMEOUT((got += socket.readAll(), BodyOf(got).size() >= length), 60000);
        QCOMPARE(BodyOf(got).size(), length);
    }

    // Pages that never come until released: the first `silent_after` pages are
    // answered, the next `silent` ones wait, later ones are answered again.
    void silentPagesWaitForRelease() {
        // The log has to start empty, since its size tells below how many pages have been asked
        // for.
        m_service->clearLog();
        m_service->control(QStringLiteral("set?silent_after=1&silent=2"));
        QNetworkAccessManager manager;
        manager.setProxy(QNetworkProxy::NoProxy);
        QList<QNetworkReply*> replies;
        const QString url = m_service->memberUrl() + QStringLiteral("ranking.php");
        // With these switches the first request is answered, the second and third wait, and the
        // fourth is answered again.
        for (int i = 0; i < 4; ++i) {
            QNetworkRequest request{QUrl(url)};
            // The manager's own jar knows nothing of the session, so the cookies are put into the
            // request by hand.
            request.setHeader(QNetworkRequest::CookieHeader,
                              QVariant::fromValue(m_jar.cookiesForUrl(request.url())));
            replies << manager.get(request);
            // One at a time, so the service counts them in this order.
            QTRY_COMPARE_WITH_TIMEOUT(m_service->requestBlocks().size(), i + 1, 60000);
        }
        QTRY_VERIFY_WITH_TIMEOUT(replies[0]->isFinished() && replies[3]->isFinished(), 60000);
        // The fourth page, asked for last, is already there, so these two are being held back and
        // are not just slow.
        QVERIFY(!replies[1]->isFinished() && !replies[2]->isFinished());
        // Both counters have run down to zero, which is why the fourth request got its answer.
        QVERIFY(m_service->control(QStringLiteral("state")).contains("silent_after=0\nsilent=0\n"));

        QVERIFY(m_service->control(QStringLiteral("release")).contains("pages=2"));
        QTRY_VERIFY_WITH_TIMEOUT(replies[1]->isFinished() && replies[2]->isFinished(), 60000);
        // The released pages must be complete answers like the others, not just closed
        // connections.
        for (QNetworkReply* reply : replies) {
            QCOMPARE(reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 200);
            QVERIFY(!reply->readAll().isEmpty());
            delete reply;
        }
    }
};

QTEST_GUILESS_MAIN(TestDemoService)
#include "tst_demoservice.moc"
