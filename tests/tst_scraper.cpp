// Reading result pages and singer lists: pages written by the demo service's
// own page writer, and small hand-made pages for what the service never sends.
#include "DemoPages.h"
#include "search/ArtistPage.h"
#include "search/ResultPage.h"

#include <QtTest>

using resultpage::ReadResultPage;

namespace {

demo::DemoSong Song(const QString& code, const QString& title, const QString& singer, const QString& variants) {
    demo::DemoSong song;
    song.code = code;
    song.title = title;
    song.singer = singer;
    song.variants = variants.split(QLatin1Char(','), Qt::SkipEmptyParts);
    return song;
}

QString OneRowPage(const QString& variants, const QString& title = QStringLiteral("歌"),
                   const QString& singer = QStringLiteral("人")) {
    return demo::ResultPage({Song(QStringLiteral("100001"), title, singer, variants)}, 1, QStringLiteral("検索"));
}

// "mark code" for each line, e.g. "♪B0100".
QStringList Summary(const resultpage::PageRead& read) {
    QStringList out;
    for (const auto& hit : read.hits) out << hit.line.left(1) + resultpage::VariantCode(hit.link);
    return out;
}

// A result page around hand-written rows, in the service's layout.
QString HandPage(const QString& rows) {
    return QStringLiteral("<p><b>1</b>件がヒットしました</p>\n\t\n<table>\n") + rows + QStringLiteral("\t</table>\n");
}

QString HandRow(const QString& title, const QString& singer, const QStringList& links) {
    QString row = QStringLiteral("\t\t<tr bgcolor=\"#e0e0e0\">\n\t\t\t\t\t\t\t\t<td class=\"title\">") + title +
                  QStringLiteral("</td>\n\t\t\t\t\t\t<td>1</td>\n\t\t\t\t\t\t<td class=\"singer\">") + singer +
                  QStringLiteral("</td>\n\t\t\t\t\t\t<td><table><tr>\n");
    for (const QString& link : links) row += QStringLiteral("<td><a href=\"") + link + QStringLiteral("\">x</a></td>\n");
    return row + QStringLiteral("</tr></table></td>\n\t\t</tr>\n");
}

// The same row with the colour on every cell too (`rowColour`) or on the cells
// alone, a common way to colour a whole row.
QString ColouredCellsRow(const QString& title, const QString& singer, const QString& link, bool rowColour = true) {
    QString row = HandRow(title, singer, {link});
    row.replace(QStringLiteral("<td"), QStringLiteral("<td bgcolor=\"#e0e0e0\""));
    if (!rowColour) row.replace(QStringLiteral("<tr bgcolor=\"#e0e0e0\">"), QStringLiteral("<tr>"));
    return row;
}

}  // namespace

class TestScraper : public QObject {
    Q_OBJECT
private slots:
    void variantChoice_data();
    void variantChoice();
    void wideLineAndRawLink();
    void serviceResultPage();
    void bannerWithoutRows();
    void noBanner();
    void pagerLink_data();
    void pagerLink();
    void rowShapes_data();
    void rowShapes();
    void linkCapAndUnknownCodes();
    void groupMark_data();
    void groupMark();
    void rowLimit();
    void cutPage();
    void singerLinks();
    void singerLinksMalformed_data();
    void singerLinksMalformed();
};

void TestScraper::variantChoice_data() {
    QTest::addColumn<QString>("preference");
    QTest::addColumn<QString>("variants");  // page order
    QTest::addColumn<QStringList>("lines");
    const QChar plain(0x3000);
    QTest::newRow("2: 1M of three") << QStringLiteral("2") << QStringLiteral("B0000,B0002,B0001")
                                    << QStringList{plain + QStringLiteral("B0001")};
    QTest::newRow("2: 1M missing, 600k stands in") << QStringLiteral("2") << QStringLiteral("B0002,B0000")
                                                   << QStringList{plain + QStringLiteral("B0000")};
    QTest::newRow("2: only 300k") << QStringLiteral("2") << QStringLiteral("B0002") << QStringList{};
    QTest::newRow("1: two groups") << QStringLiteral("1") << QStringLiteral("B0001,B0000,B0101,B0100")
                                   << QStringList{QStringLiteral("♪B0100"), plain + QStringLiteral("B0000")};
    QTest::newRow("0: three groups")
        << QStringLiteral("0") << QStringLiteral("B0302,B0300,B0202,B0002,B0000")
        << QStringList{QStringLiteral("♀B0302"), QStringLiteral("♂B0202"), plain + QStringLiteral("B0002")};
    QTest::newRow("empty: 600k only")
        << QString() << QStringLiteral("B0001,B0002,B0000,B0101,B0100,B0202")
        << QStringList{QStringLiteral("♪B0100"), plain + QStringLiteral("B0000")};
    QTest::newRow("other value: 600k only") << QStringLiteral("3") << QStringLiteral("B0001,B0000")
                                            << QStringList{plain + QStringLiteral("B0000")};
    QTest::newRow("2: group order, fall-backs")
        << QStringLiteral("2") << QStringLiteral("B0000,B0100,B0101,B0200,B0300,B0301")
        << QStringList{QStringLiteral("♀B0301"), QStringLiteral("♂B0200"), QStringLiteral("♪B0101"),
                       plain + QStringLiteral("B0000")};
}

void TestScraper::variantChoice() {
    QFETCH(QString, preference);
    QFETCH(QString, variants);
    QFETCH(QStringList, lines);
    const resultpage::PageRead read = ReadResultPage(OneRowPage(variants), preference);
    QVERIFY(read.banner);
    QCOMPARE(Summary(read), lines);
}

void TestScraper::wideLineAndRawLink() {
    const auto read = ReadResultPage(OneRowPage(QStringLiteral("B0000"), QStringLiteral("abc"), QStringLiteral("Ab Cd")),
                                     QStringLiteral("1"));
    QCOMPARE(read.hits.size(), 1);
    QCOMPARE(read.hits[0].line, QStringLiteral("\u3000ａｂｃ [Ａｂ　Ｃｄ]"));
    QCOMPARE(read.hits[0].link, QStringLiteral("streaming.php?code=100001&amp;type=B0000"));

    // TABs go before the conversion; entities stay as written.
    const auto tabs = ReadResultPage(
        HandPage(HandRow(QStringLiteral("a\tb &amp; c"), QStringLiteral("ｶﾞ\tｲ"),
                         {QStringLiteral("streaming.php?code=1&amp;type=B0100")})),
        QStringLiteral("1"));
    QCOMPARE(tabs.hits.size(), 1);
    QCOMPARE(tabs.hits[0].line, QStringLiteral("♪ａｂ　＆ａｍｐ；　ｃ [ガイ]"));
}

void TestScraper::serviceResultPage() {
    // A full page of the bundled catalogue: every line carries its own row's
    // title and a link to that row's song.
    const demo::DemoCatalogue catalogue = demo::LoadCatalogue(demo::BundledCataloguePath());
    QVERIFY2(catalogue.songs.size() > 60, qPrintable(catalogue.error));
    const QString page = demo::ResultPage(catalogue.songs, 31, QStringLiteral("全曲"));
    const auto read = ReadResultPage(page, QStringLiteral("1"), 30);
    QVERIFY(read.banner);
    QCOMPARE(read.nextRow, 60);
    int line = 0;
    for (int i = 30; i < 60; ++i) {
        const demo::DemoSong& song = catalogue.songs[i];
        // Preference "1": one line per group that has a 600k variant, each from this song.
        QSet<QString> groups;
        for (const QString& v : song.variants)
            if (v.endsWith(QStringLiteral("00"))) groups.insert(v.mid(1, 2));
        for (int g = 0; g < groups.size(); ++g, ++line) {
            QVERIFY(line < read.hits.size());
            QVERIFY2(read.hits[line].link.startsWith(QStringLiteral("streaming.php?code=") + song.code +
                                                     QStringLiteral("&amp;type=")),
                     qPrintable(read.hits[line].link));
            QVERIFY(read.hits[line].line.endsWith(QLatin1Char(']')));
        }
    }
    QCOMPARE(read.hits.size(), line);
    QVERIFY(resultpage::LinksToStart(page, 61));
}

void TestScraper::bannerWithoutRows() {
    const auto read = ReadResultPage(QStringLiteral("<b>3</b>件がヒットしました\t\n<table></table>"), QStringLiteral("1"));
    QVERIFY(read.banner);
    QVERIFY(read.hits.isEmpty());
}

void TestScraper::noBanner() {
    const auto nohit = ReadResultPage(demo::ResultPage({}, 1, QStringLiteral("x")), QStringLiteral("1"));
    QVERIFY(!nohit.banner);
    QVERIFY(nohit.hits.isEmpty());
    const auto login = ReadResultPage(demo::LoginRequiredPage(QStringLiteral("free")), QStringLiteral("1"));
    QVERIFY(!login.banner);
    // Rows without the banner are not read.
    QString rows = OneRowPage(QStringLiteral("B0000"));
    rows.remove(QStringLiteral("件がヒットしました"));
    QVERIFY(ReadResultPage(rows, QStringLiteral("1")).hits.isEmpty());
}

void TestScraper::pagerLink_data() {
    QTest::addColumn<QString>("page");
    QTest::addColumn<int>("start");
    QTest::addColumn<bool>("links");
    QTest::newRow("exact") << QStringLiteral("<a href=\"search_result.php?start=31\">") << 31 << true;
    QTest::newRow("310 counts as 31") << QStringLiteral("x?start=310y") << 31 << true;
    QTest::newRow("61 is not 31") << QStringLiteral("?start=61") << 31 << false;
    QTest::newRow("no question mark") << QStringLiteral("&start=31") << 31 << false;
    QTest::newRow("last page") << QStringLiteral("?start=60001") << 60001 << true;
}

void TestScraper::pagerLink() {
    QFETCH(QString, page);
    QFETCH(int, start);
    QFETCH(bool, links);
    QCOMPARE(resultpage::LinksToStart(page, start), links);
}

void TestScraper::rowShapes_data() {
    QTest::addColumn<QString>("page");
    QTest::addColumn<QStringList>("lines");  // whole lines, each followed by its link
    const QString good = HandRow(QStringLiteral("B"), QStringLiteral("b"), {QStringLiteral("streaming.php?code=2&amp;type=B0000")});
    const QStringList goodLine = {QStringLiteral("\u3000Ｂ [ｂ]"), QStringLiteral("streaming.php?code=2&amp;type=B0000")};
    const QString marker = QStringLiteral("\t\t<tr bgcolor=\"#e0e0e0\">\n");

    QTest::newRow("marker with nothing after") << HandPage(good + marker) << goodLine;
    QTest::newRow("marker without title cell before the next row")
        << HandPage(marker + QStringLiteral("\t\t\t\t\t\t<td>no title</td>\n") + good) << goodLine;
    QTest::newRow("row without singer cell: its links are not the next row's")
        << HandPage(marker + QStringLiteral("\t\t\t\t\t\t\t\t<td>A</td>\n\t\t\t\t\t\t<td>1</td>\n") + good) << goodLine;
    QTest::newRow("row without link block end") << HandPage(
        marker + QStringLiteral("\t\t\t\t\t\t\t\t<td>A</td>\n\t\t\t\t\t\t<td>1</td>\n\t\t\t\t\t\t<td>a</td>\n"
                                "<a href=\"streaming.php?code=1&amp;type=B0000\">\n") + good) << goodLine;
    QTest::newRow("link without its end") << HandPage(HandRow(QStringLiteral("A"), QStringLiteral("a"),
                                                              {QStringLiteral("streaming.php?code=1&amp;type=B0000\n")}).replace(QStringLiteral("\">x"), QStringLiteral(">x")) + good)
                                          << goodLine;
    QTest::newRow("title cell without text marks")
        << HandPage(marker + QStringLiteral("\t\t\t\t\t\t\t\t<td\n\t\t\t\t\t\t<td>1</td>\n\t\t\t\t\t\t<td>a</td>\n"
                                            "<a href=\"streaming.php?code=1&amp;type=B0000\">/table>\n"))
        << QStringList{QStringLiteral("\u3000 [ａ]"), QStringLiteral("streaming.php?code=1&amp;type=B0000")};
    QTest::newRow("page ends inside a row")
        << HandPage(good).left(HandPage(good).indexOf(QStringLiteral("<td class=\"singer\">"))) << QStringList{};

    // Ways of colouring a row: every row is listed with its own title and links.
    auto link = [](int n) { return QStringLiteral("streaming.php?code=%1&amp;type=B0000").arg(n); };
    const QStringList three = {QStringLiteral("\u3000Ａ [ａ]"), link(1), QStringLiteral("\u3000Ｂ [ｂ]"), link(2),
                               QStringLiteral("\u3000Ｃ [ｃ]"), link(3)};
    QTest::newRow("row colour only") << HandPage(HandRow(QStringLiteral("A"), QStringLiteral("a"), {link(1)}) +
                                                 HandRow(QStringLiteral("B"), QStringLiteral("b"), {link(2)}) +
                                                 HandRow(QStringLiteral("C"), QStringLiteral("c"), {link(3)}))
                                     << three;
    QTest::newRow("every cell coloured like its row")
        << HandPage(ColouredCellsRow(QStringLiteral("A"), QStringLiteral("a"), link(1)) +
                    ColouredCellsRow(QStringLiteral("B"), QStringLiteral("b"), link(2)) +
                    ColouredCellsRow(QStringLiteral("C"), QStringLiteral("c"), link(3)))
        << three;
    QTest::newRow("only the cells coloured")
        << HandPage(ColouredCellsRow(QStringLiteral("A"), QStringLiteral("a"), link(1), false) +
                    ColouredCellsRow(QStringLiteral("B"), QStringLiteral("b"), link(2), false) +
                    ColouredCellsRow(QStringLiteral("C"), QStringLiteral("c"), link(3), false))
        << three;
    QTest::newRow("only the title cells coloured")
        << HandPage(HandRow(QStringLiteral("A"), QStringLiteral("a"), {link(1)}) +
                    HandRow(QStringLiteral("B"), QStringLiteral("b"), {link(2)}) +
                    HandRow(QStringLiteral("C"), QStringLiteral("c"), {link(3)}))
                   .replace(QStringLiteral("<tr bgcolor=\"#e0e0e0\">"), QStringLiteral("<tr>"))
                   .replace(QStringLiteral("<td class=\"title\">"), QStringLiteral("<td class=\"title\" bgcolor=\"#e0e0e0\">"))
        << three;
    // A coloured row that lacks its singer cell and link block: the cells after
    // its title belong to the next row, which gives the only line.
    const QString cut = QStringLiteral("\t\t<tr bgcolor=\"#e0e0e0\">\n\t\t\t\t\t\t\t\t<td bgcolor=\"#e0e0e0\">X</td>\n"
                                       "\t\t\t\t\t\t<td bgcolor=\"#e0e0e0\">1</td>\n\t\t</tr>\n");
    QTest::newRow("every cell coloured, a row cut short")
        << HandPage(cut + ColouredCellsRow(QStringLiteral("B"), QStringLiteral("b"), link(2)))
        << QStringList{QStringLiteral("\u3000Ｂ [ｂ]"), link(2)};
    QTest::newRow("a row cut short before a row coloured only on its row")
        << HandPage(cut + HandRow(QStringLiteral("B"), QStringLiteral("b"), {link(2)}))
        << QStringList{QStringLiteral("\u3000Ｂ [ｂ]"), link(2)};
    // Markers between a row's cells are no new row: the cells keep their row.
    QTest::newRow("markers in the link block")
        << HandPage(HandRow(QStringLiteral("A"), QStringLiteral("a"), {link(1)})
                        .replace(QStringLiteral("<td><a"), QStringLiteral("<td bgcolor=\"#e0e0e0\"><a")) +
                    HandRow(QStringLiteral("B"), QStringLiteral("b"), {link(2)}))
        << QStringList{QStringLiteral("\u3000Ａ [ａ]"), link(1), QStringLiteral("\u3000Ｂ [ｂ]"), link(2)};
}

void TestScraper::rowShapes() {
    QFETCH(QString, page);
    QFETCH(QStringList, lines);
    const auto read = ReadResultPage(page, QStringLiteral("1"));
    QStringList got;
    for (const auto& hit : read.hits) got << hit.line << hit.link;
    QCOMPARE(got, lines);
}

void TestScraper::linkCapAndUnknownCodes() {
    QStringList links;
    for (int i = 0; i < 12; ++i) links << QStringLiteral("streaming.php?code=1&amp;type=B0002");
    links << QStringLiteral("streaming.php?code=1&amp;type=B0000");  // the 13th is never looked at
    QVERIFY(ReadResultPage(HandPage(HandRow(QStringLiteral("t"), QStringLiteral("s"), links)), QString()).hits.isEmpty());

    const auto odd = ReadResultPage(
        HandPage(HandRow(QStringLiteral("t"), QStringLiteral("s"),
                         {QStringLiteral("streaming.php?code=1"), QStringLiteral("streaming.php?code=1&amp;type=B0400"),
                          QStringLiteral("streaming.php?code=1&amp;type=B0003"), QStringLiteral("streaming.php?code=1&amp;type=b0000"),
                          QStringLiteral("streaming.php?code=1&amp;type=B01"),
                          QStringLiteral("streaming.php?code=1&amp;type=B0100")})),
        QString());
    QCOMPARE(Summary(odd), QStringList{QStringLiteral("♪B0100")});
}

void TestScraper::groupMark_data() {
    QTest::addColumn<QString>("code");
    QTest::addColumn<QChar>("mark");
    QTest::newRow("plain") << QStringLiteral("B0000") << QChar(0x3000);
    QTest::newRow("♪") << QStringLiteral("B0101") << QChar(u'♪');
    QTest::newRow("♂") << QStringLiteral("B0202") << QChar(u'♂');
    QTest::newRow("♀") << QStringLiteral("B0300") << QChar(u'♀');
    QTest::newRow("group past the table") << QStringLiteral("B0900") << QChar();
    QTest::newRow("group below the table") << QStringLiteral("B0/00") << QChar();
    QTest::newRow("far past the table") << QStringLiteral("B0\uFFFF00") << QChar();
    QTest::newRow("short") << QStringLiteral("B0") << QChar();
    QTest::newRow("empty") << QString() << QChar();
    QTest::newRow("unknown rate") << QStringLiteral("B0003") << QChar();
}

void TestScraper::groupMark() {
    QFETCH(QString, code);
    QFETCH(QChar, mark);
    QCOMPARE(resultpage::GroupMark(code), mark);
}

void TestScraper::rowLimit() {
    const QString page = HandPage(HandRow(QStringLiteral("a"), QStringLiteral("a"), {QStringLiteral("streaming.php?type=B0000")}) +
                                  HandRow(QStringLiteral("b"), QStringLiteral("b"), {QStringLiteral("streaming.php?type=B0000")}));
    const auto read = ReadResultPage(page, QString(), resultpage::kMaxRow);
    QCOMPARE(read.hits.size(), 1);
    QCOMPARE(read.hits[0].line, QStringLiteral("\u3000ａ [ａ]"));
    QCOMPARE(read.nextRow, resultpage::kMaxRow + 2);

    // Markers in a row's cells take no row numbers of their own.
    const QString coloured = HandPage(
        ColouredCellsRow(QStringLiteral("a"), QStringLiteral("a"), QStringLiteral("streaming.php?type=B0000")) +
        ColouredCellsRow(QStringLiteral("b"), QStringLiteral("b"), QStringLiteral("streaming.php?type=B0000")) +
        ColouredCellsRow(QStringLiteral("c"), QStringLiteral("c"), QStringLiteral("streaming.php?type=B0000")));
    const auto colouredRead = ReadResultPage(coloured, QString(), resultpage::kMaxRow - 1);
    QCOMPARE(colouredRead.hits.size(), 2);
    QCOMPARE(colouredRead.hits[1].line, QStringLiteral("\u3000ｂ [ｂ]"));
}

void TestScraper::cutPage() {
    // Pages cut anywhere read to an end and only give lines of whole rows.
    const demo::DemoCatalogue catalogue = demo::LoadCatalogue(demo::BundledCataloguePath());
    const QString page = demo::ResultPage(catalogue.songs, 1, QStringLiteral("全曲"));
    const int whole = int(ReadResultPage(page, QString()).hits.size());
    for (qsizetype cut = 0; cut < page.size(); cut += 97) {
        const auto read = ReadResultPage(QStringView(page).left(cut), QString());
        QVERIFY(read.hits.size() <= whole);
        for (const auto& hit : read.hits) QVERIFY(hit.line.endsWith(QLatin1Char(']')));
    }
}

void TestScraper::singerLinks() {
    QVector<demo::DemoSinger> singers(3);
    for (int i = 0; i < 3; ++i) {
        singers[i].id = i + 1;
        singers[i].name = QStringLiteral("歌手%1").arg(i);
    }
    QCOMPARE(artistpage::SingerLinks(demo::SingerListPage(singers, QStringLiteral("歌"))),
             (QStringList{QStringLiteral("artist.php?id=1"), QStringLiteral("artist.php?id=2"),
                          QStringLiteral("artist.php?id=3")}));
    QVERIFY(artistpage::SingerLinks(demo::SingerListPage({}, QStringLiteral("歌"))).isEmpty());
    QVERIFY(artistpage::SingerLinks(OneRowPage(QStringLiteral("B0000"))).isEmpty());
}

void TestScraper::singerLinksMalformed_data() {
    QTest::addColumn<QString>("page");
    QTest::addColumn<QStringList>("links");
    const QString head = QStringLiteral("<table><tr><td>アーティスト名</td></tr>");
    QTest::newRow("links outside the table")
        << QStringLiteral("<a href=\"x.php\">x</a>") + head + QStringLiteral("<a href=\"a&amp;b\">A</a></table><a href=\"y\">y</a>")
        << QStringList{QStringLiteral("a&amp;b")};
    QTest::newRow("no table end") << head + QStringLiteral("<a href=\"a\">A</a>") << QStringList{};
    QTest::newRow("tag without quotes") << head + QStringLiteral("<a href=a>A</a><a href=\"b\">B</a></table>")
                                        << QStringList{QString(), QStringLiteral("b")};
    QTest::newRow("tag that never closes") << head + QStringLiteral("<a href=\"a\">A</a><a href=\"b</table>")
                                           << QStringList{QStringLiteral("a")};
    QTest::newRow("no closing anchor") << head + QStringLiteral("<a href=\"a\">A<a href=\"b\">B</table>")
                                       << QStringList{QStringLiteral("a"), QStringLiteral("b")};
}

void TestScraper::singerLinksMalformed() {
    QFETCH(QString, page);
    QFETCH(QStringList, links);
    QCOMPARE(artistpage::SingerLinks(page), links);
}

QTEST_GUILESS_MAIN(TestScraper)
#include "tst_scraper.moc"
