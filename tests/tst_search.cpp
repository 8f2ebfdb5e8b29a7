// The catalogue search in the real main window under a real screen: against
// the demo service (what goes on the wire, the lines and their links, paging,
// "Clear" and a second search during a wait, no session, error pages, a
// time-out), against small hand-made pages for the singer search's edge cases,
// and the kana keyboard with the search box.
#include "DemoPages.h"
#include "mainwindow/ClickLabel.h"
#include "mainwindow/Form1.h"
#include "core/Shared.h"
#include "core/modIniEdit.h"
#include "platform/Cp932.h"
#include "platform/Inet.h"
#include "search/FetchServicePage.h"
#include "support/DemoService.h"
#include "support/PageServer.h"
#include "support/TestEnv.h"
#include "support/When.h"
#include "support/Wide.h"

#include <QLineEdit>
#include <QListWidget>
#include <QNetworkCookie>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <QtTest>
#include <functional>
#include <memory>

namespace {

const QString kNoHit = QStringLiteral("見つかりませんでした");

struct Line {
    QString text;
    QString link;
    bool operator==(const Line&) const = default;
};

// The lines a song gives, worked out from the catalogue rather than the page:
// one per group (♀ ♂ ♪ plain), the preferred bit rate or else 600k.
QVector<Line> SongLines(const demo::DemoSong& song, const QString& preference) {
    static const QString marks[4] = {QStringLiteral("\u3000"), QStringLiteral("♪"), QStringLiteral("♂"),
                                     QStringLiteral("♀")};
    const QString rate = preference == QLatin1String("2") ? QStringLiteral("01")
                         : preference == QLatin1String("0") ? QStringLiteral("02")
                                                            : QStringLiteral("00");
    QVector<Line> lines;
    for (int g = 3; g >= 0; --g) {
        const QString group = QStringLiteral("B0%1").arg(g);
        QString chosen;
        if (song.variants.contains(group + rate)) chosen = group + rate;
        else if (song.variants.contains(group + QStringLiteral("00"))) chosen = group + QStringLiteral("00");
        if (chosen.isEmpty()) continue;
        lines.append({marks[g] + Wide(demo::HtmlEscape(song.title)) + QStringLiteral(" [") +
                          Wide(demo::HtmlEscape(song.singer)) + QLatin1Char(']'),
                      QStringLiteral("streaming.php?code=") + song.code + QStringLiteral("&amp;type=") + chosen});
    }
    return lines;
}

QVector<Line> SongsLines(const QVector<demo::DemoSong>& songs, const QString& preference) {
    QVector<Line> lines;
    for (const auto& song : songs) lines += SongLines(song, preference);
    return lines;
}

// Request line, then header lines, of one logged request.
QStringList LinesOf(const QString& block) {
    QStringList lines = block.split(QLatin1Char('\n'));
    for (QString& line : lines)
        if (line.endsWith(QLatin1Char('\r'))) line.chop(1);
    return lines;
}

// A result page in the service's layout with hand-picked rows.
QString SmallResultPage(const QStringList& titles, const QString& extra = QString()) {
    QVector<demo::DemoSong> songs;
    int code = 200001;
    for (const QString& title : titles) {
        demo::DemoSong song;
        song.code = QString::number(code++);
        song.title = title;
        song.singer = QStringLiteral("歌手");
        song.variants = {QStringLiteral("B0000")};
        songs.append(song);
    }
    return demo::ResultPage(songs, 1, QStringLiteral("x")) + extra;
}

}  // namespace

class TestSearch : public QObject {
    Q_OBJECT

    std::unique_ptr<DemoService> service;
    demo::DemoCatalogue catalogue;
    std::unique_ptr<TestEnv> env;
    std::unique_ptr<Form1> form;

    QVector<Line> listed() const {
        QVector<Line> lines;
        for (int i = 0; i < form->List1->count(); ++i) lines.append({form->List1->item(i)->text(), ResultCodes.value(i)});
        return lines;
    }
    QStringList listedTexts() const {
        QStringList texts;
        for (int i = 0; i < form->List1->count(); ++i) texts << form->List1->item(i)->text();
        return texts;
    }
    // Request targets the demo service saw since the last clearLog().
    QStringList targets() const {
        QStringList out;
        for (const QString& block : service->requestBlocks()) out << LinesOf(block).value(0).section(QLatin1Char(' '), 1, 1);
        return out;
    }
    void search(const QString& text, bool title, bool prefix) {
        form->Text1->setText(text);
        form->Option1[title ? 0 : 1]->setChecked(true);
        form->Option2[prefix ? 0 : 1]->setChecked(true);
        QTest::mouseClick(form->Command18, Qt::LeftButton);  // returns when the search has ended
    }
    void useDemoService() { qputenv("VELMORA_SERVICE_URL", service->baseUrl().toUtf8()); }

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void titleSearchOnTheWire();
    void memberPathSettles_data();
    void memberPathSettles();
    void singerSearch();
    void nothingFound_data();
    void nothingFound();
    void clearDuringFurtherPage();
    void secondSearchDuringWait_data();
    void secondSearchDuringWait();
    void optionReadWhenPageArrives();
    void firstPageTimesOut();
    void sendOnceMore_data();
    void sendOnceMore();

    void fullListKeepsEveryLink();
    void singerEdgeCases_data();
    void singerEdgeCases();
    void clearDuringSingerWait();

    void kanaPanelLayout_data();
    void kanaPanelLayout();
    void kanaAndMarkKeys();
    void changeRuleWhileTyping();
    void clearLabel();
    void inputMethodFollowsFocus();
};

void TestSearch::initTestCase() {
    service = std::make_unique<DemoService>();
    QVERIFY2(service->isRunning(), qPrintable(service->errorString()));
    catalogue = demo::LoadCatalogue(demo::BundledCataloguePath());
    QVERIFY2(catalogue.songs.size() > 300, qPrintable(catalogue.error));
}

void TestSearch::init() {
    env = std::make_unique<TestEnv>();
    ResetSharedState();
    useDemoService();
    service->control(QStringLiteral("reset"));
    ClearCookieJar();
    QVERIFY(service->login(platform::Inet::SharedCookieJar(), QStringLiteral("free")));
    service->clearLog();
    form = std::make_unique<Form1>();
    form->timFocus->stop();  // the focus keeper would take the focus from the box mid-test
    form->show();
    form->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(form.get()));
}

void TestSearch::cleanup() {
    form.reset();
    env.reset();
    service->control(QStringLiteral("reset"));
}

void TestSearch::titleSearchOnTheWire() {
    WriteIni(QStringLiteral("bitrate"), QStringLiteral("priority"), QStringLiteral("2"));
    search(QStringLiteral("あ"), true, true);

    // Every hit of the search, over all its pages, each line with its own link.
    const auto hits = demo::SearchSongs(catalogue, QStringLiteral("あ"), demo::MatchMode::Prefix);
    QVERIFY(hits.size() > 300);
    QCOMPARE(listed(), SongsLines(hits, QStringLiteral("2")));

    const QStringList blocks = service->requestBlocks();
    QStringList expected = {
        QStringLiteral("/free/search_result.php?&keybord_name=%82%A0&more_search_flg=m&ken_c=1&keybord_flg=b&year=-")};
    for (int start = 31; start <= hits.size(); start += 30)
        expected << QStringLiteral("/free/search_result.php?start=%1").arg(start);
    QCOMPARE(targets(), expected);
    // Each request: the request line, the seven header lines in order, the
    // session cookie, and nothing else.
    for (const QString& block : blocks) {
        const QStringList lines = LinesOf(block);
        QVERIFY(lines[0].startsWith(QStringLiteral("GET /free/search_result.php?")));
        QVERIFY(lines[0].endsWith(QStringLiteral(" HTTP/1.1")));
        QCOMPARE(lines.mid(1, 7), ServiceRequestHeaders().split(QStringLiteral("\r\n")));
        QVERIFY(lines.mid(1, 7).contains(QStringLiteral("Host: 127.0.0.1:%1").arg(service->port())));
        QCOMPARE(lines.size(), 9);
        QVERIFY(lines[8].startsWith(QStringLiteral("Cookie: ")));
    }
    QVERIFY(!form->Inet1->StillExecuting() && !form->Inet3->StillExecuting());
}

void TestSearch::memberPathSettles_data() {
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QString>("member");
    QTest::newRow("nothing stored") << QString() << QStringLiteral("free");
    QTest::newRow("stored member") << QStringLiteral("yahoo") << QStringLiteral("yahoo");
}

void TestSearch::memberPathSettles() {
    QFETCH(QString, stored);
    QFETCH(QString, member);
    if (!stored.isEmpty()) WriteIni(QStringLiteral("Payment"), QStringLiteral("Member"), stored);
    search(QStringLiteral("涙"), true, true);
    QCOMPARE(MemberPath, member);
    // Later requests of the run keep it, whatever the settings say by then.
    WriteIni(QStringLiteral("Payment"), QStringLiteral("Member"), QStringLiteral("nifty"));
    search(QStringLiteral("AB 12"), false, false);
    const QStringList sent = targets();
    QCOMPARE(sent.size(), 2);
    QVERIFY2(sent[0].startsWith(QLatin1Char('/') + member + QStringLiteral("/search_result.php?&keybord_name=%97%DC")),
             qPrintable(sent[0]));
    QCOMPARE(sent[1], QLatin1Char('/') + member +
                          QStringLiteral("/search_result.php?&keybord_name=AB+12&more_search_flg=m&ken_c=2&keybord_flg=k&year=-"));
}

void TestSearch::singerSearch() {
    // Singers whose name holds ミ (ﾐ and み match too): several, one with more
    // than one page of songs.
    const auto singers = demo::SearchSingers(catalogue, QStringLiteral("ミ"), demo::MatchMode::Partial);
    QVERIFY(singers.size() >= 3);
    QVERIFY(std::any_of(singers.begin(), singers.end(), [](const demo::DemoSinger& s) { return s.songs.size() > 30; }));

    search(QStringLiteral("ミ"), false, false);

    QVector<Line> expected;
    QStringList expectedTargets = {
        QStringLiteral("/free/search_result.php?&keybord_name=%83%7E&more_search_flg=m&ken_c=2&keybord_flg=k&year=-")};
    for (const auto& singer : singers) {
        expected += SongsLines(catalogue.songsOf(singer.id), QString());
        expectedTargets << QStringLiteral("/free/artist.php?id=%1").arg(singer.id);
        for (int start = 31; start <= singer.songs.size(); start += 30)
            expectedTargets << QStringLiteral("/free/search_result.php?start=%1").arg(start);
    }
    QCOMPARE(listed(), expected);
    QCOMPARE(targets(), expectedTargets);
}

void TestSearch::nothingFound_data() {
    QTest::addColumn<QString>("fault");
    QTest::addColumn<bool>("title");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("logged");  // the service logs the request
    QTest::newRow("no session, title") << QStringLiteral("sessions/clear") << true << QStringLiteral("あ") << true;
    QTest::newRow("no session, singer") << QStringLiteral("sessions/clear") << false << QStringLiteral("ミ") << true;
    QTest::newRow("error page") << QStringLiteral("set?error_page=1") << true << QStringLiteral("あ") << true;
    QTest::newRow("no hit") << QString() << true << QStringLiteral("ぬぬぬぬ") << true;
    QTest::newRow("no singer") << QString() << false << QStringLiteral("ぬぬぬぬ") << true;
    QTest::newRow("empty box") << QString() << true << QString() << true;
    // 40000 bytes of CP932, sent whole: the service refuses a head that long,
    // and the search ends like any other without hits.
    QTest::newRow("over-long text") << QString() << true << QString(20000, QChar(u'あ')) << false;
}

void TestSearch::nothingFound() {
    QFETCH(QString, fault);
    QFETCH(bool, title);
    QFETCH(QString, text);
    QFETCH(bool, logged);
    if (!fault.isEmpty()) service->control(fault);
    search(text, title, true);
    QCOMPARE(listedTexts(), QStringList{kNoHit});
    QCOMPARE(targets().size(), logged ? 1 : 0);  // no further page, no singer page
}

void TestSearch::clearDuringFurtherPage() {
    // The first page comes, the next one never does.
    service->control(QStringLiteral("set?silent_after=1&silent=1"));
    // As soon as the service has the request for the next page (the first
    // page's lines are listed by then), "Clear" is pressed.
    When([this] { return targets().size() == 2; },
         [this] { QTimer::singleShot(0, form.get(), [this] { QTest::mouseClick(form->Label7, Qt::LeftButton); }); });
    search(QStringLiteral("あ"), true, true);

    const auto hits = demo::SearchSongs(catalogue, QStringLiteral("あ"), demo::MatchMode::Prefix);
    QCOMPARE(listed(), SongsLines(hits.mid(0, 30), QString()));
    QCOMPARE(form->Text1->text(), QString());
    QVERIFY(form->SearchCancelled());
    QVERIFY(!form->Inet3->StillExecuting());
    QCOMPARE(targets().size(), 2);  // the first page and the one awaited; no later page

    // The next search runs normally.
    service->control(QStringLiteral("reset"));
    search(QStringLiteral("涙"), true, true);
    QCOMPARE(listed(), SongsLines(demo::SearchSongs(catalogue, QStringLiteral("涙"), demo::MatchMode::Prefix), QString()));
}

void TestSearch::secondSearchDuringWait_data() {
    QTest::addColumn<bool>("duringFirstPage");
    QTest::addColumn<bool>("firstIsTitle");
    QTest::newRow("first page, title") << true << true;
    QTest::newRow("first page, singer") << true << false;
    QTest::newRow("further page") << false << true;
}

void TestSearch::secondSearchDuringWait() {
    QFETCH(bool, duringFirstPage);
    QFETCH(bool, firstIsTitle);
    WriteIni(QStringLiteral("bitrate"), QStringLiteral("priority"), QStringLiteral("1"));
    // The page the first search waits for never comes; the newer search's pages do.
    service->control(duringFirstPage ? QStringLiteral("set?silent=1") : QStringLiteral("set?silent_after=1&silent=1"));
    // The newer search: three pages of title hits for "L" (l and Ｌ match too).
    const auto newer = demo::SearchSongs(catalogue, QStringLiteral("L"), demo::MatchMode::Prefix);
    QVERIFY(newer.size() > 60);
    bool started = false;
    auto startNewer = [this, &started] {
        started = true;
        search(QStringLiteral("L"), true, true);
    };
    if (duringFirstPage)
        When([this] { return targets().size() == 1; }, [this, startNewer] {
            QTimer::singleShot(0, form.get(), startNewer);
        });
    else
        When([this] { return targets().size() == 2; }, [this, startNewer] {
            QTimer::singleShot(0, form.get(), startNewer);
        });
    search(firstIsTitle ? QStringLiteral("あ") : QStringLiteral("ミ"), firstIsTitle, !firstIsTitle ? false : true);
    QVERIFY(started);

    // Only the newer search's lines, each with its own link; the interrupted
    // search added nothing after the newer one had emptied the list.
    QCOMPARE(listed(), SongsLines(newer, QStringLiteral("1")));
    // And it asked for nothing more once the newer search had ended.
    const QStringList sent = targets();
    QVERIFY2(sent.last() == QStringLiteral("/free/search_result.php?start=61"), qPrintable(sent.join(QLatin1Char(' '))));
}

void TestSearch::optionReadWhenPageArrives() {
    // The request goes out as a title search; the singer option chosen during
    // the wait decides how the page is read: a result page has no singer table.
    // The page is held back until the option has been changed.
    service->control(QStringLiteral("set?silent=1"));
    When([this] { return targets().size() == 1; }, [this] {
        form->Option1[1]->setChecked(true);
        QVERIFY(service->control(QStringLiteral("release")).contains("pages=1"));
    });
    search(QStringLiteral("涙"), true, true);
    QVERIFY(targets().value(0).contains(QStringLiteral("&ken_c=1&")));
    QCOMPARE(listedTexts(), QStringList{kNoHit});
}

void TestSearch::firstPageTimesOut() {
    // The one slow case: the page never comes, the wait's 100 passes run out.
    service->control(QStringLiteral("set?silent=1"));
    form->List1->addItem(QStringLiteral("old line"));
    search(QStringLiteral("あ"), true, true);
    QCOMPARE(form->List1->count(), 0);
    QVERIFY(!form->Inet1->StillExecuting());
    QCOMPARE(targets().size(), 1);
}

void TestSearch::sendOnceMore_data() {
    QTest::addColumn<bool>("onceMore");  // the time-out rule: send once more, else give up
    QTest::addColumn<int>("silent");     // requests the service leaves unanswered
    QTest::addColumn<int>("sent");
    QTest::addColumn<bool>("page");      // a page is returned
    QTest::addColumn<bool>("linked");    // and it is the streaming page
    QTest::newRow("give up: answered") << false << 0 << 1 << true << true;
    QTest::newRow("give up: never answered") << false << 1 << 1 << false << false;
    QTest::newRow("once more: answered at once") << true << 0 << 1 << true << true;
    QTest::newRow("once more: answered on the second send") << true << 1 << 2 << true << true;
    // What arrived is read whatever the second wait's outcome: nothing.
    QTest::newRow("once more: silent twice") << true << 2 << 2 << true << false;
}

void TestSearch::sendOnceMore() {
    QFETCH(bool, onceMore);
    QFETCH(int, silent);
    QFETCH(int, sent);
    QFETCH(bool, page);
    QFETCH(bool, linked);
    MemberPath = QStringLiteral("free");
    service->control(QStringLiteral("set?silent=%1").arg(silent));
    platform::Inet inet;
    const QString address = service->memberUrl() + QStringLiteral("streaming.php?code=100001&type=B0001");
    const std::optional<QString> got =
        FetchServicePage(&inet, address, AbortTest(), onceMore ? TimeoutRule::SendOnceMore : TimeoutRule::GiveUp);

    QCOMPARE(got.has_value(), page);
    if (page) QCOMPARE(got->contains(service->downloadPrefix()), linked);
    if (page && !linked) QCOMPARE(*got, QString());
    QVERIFY(!inet.StillExecuting());
    const QStringList requested = targets();
    QCOMPARE(requested, QStringList(sent, QStringLiteral("/free/streaming.php?code=100001&type=B0001")));
}

void TestSearch::fullListKeepsEveryLink() {
    // Pages of 200 rows with four lines each: the list fills up at index 70000
    // (the last index of ResultCodes) part-way through a page. Every listed
    // line keeps its own link, and no page is asked for once the list is full.
    PageServer pages;
    qputenv("VELMORA_SERVICE_URL", pages.baseUrl().toUtf8());
    const int rowsPerPage = 200;
    const int linesPerRow = 4;
    const int pagesNeeded = (kResultCodesMax + 1 + rowsPerPage * linesPerRow - 1) / (rowsPerPage * linesPerRow);
    for (int p = 0; p <= pagesNeeded; ++p) {
        QString html = QStringLiteral("<b>9</b>件がヒットしました\t\n<table>\n");
        for (int r = p * rowsPerPage; r < (p + 1) * rowsPerPage; ++r) {
            html += QStringLiteral("<tr bgcolor=\"#e0e0e0\">\n\t\t\t\t\t\t\t\t<td>R%1</td>\n\t\t\t\t\t\t<td>%1</td>\n"
                                   "\t\t\t\t\t\t<td>s</td>\n\t\t\t\t\t\t<td><table>").arg(r);
            for (int g = 0; g < linesPerRow; ++g)
                html += QStringLiteral("<a href=\"streaming.php?code=%1&amp;type=B0%2").arg(r).arg(g) + QStringLiteral("00\">x</a>");
            html += QStringLiteral("</table></td></tr>\n");
        }
        html += QStringLiteral("</table><a href=\"search_result.php?start=%1\">").arg(31 + 30 * p);
        QVERIFY(platform::ToCp932(html).size() < kPageChunkBytes);
        pages.setHtml(p == 0 ? QByteArray("/free/search_result.php")
                             : "/free/search_result.php?start=" + QByteArray::number(1 + 30 * p),
                      html);
    }
    // Hidden, the list does not lay out 70000 lines again after every page.
    form->hide();
    form->Text1->setText(QStringLiteral("R"));
    form->Command18_Click(0);

    QCOMPARE(form->List1->count(), kResultCodesMax + 1);
    static const QString marks[4] = {QStringLiteral("\u3000"), QStringLiteral("♪"), QStringLiteral("♂"), QStringLiteral("♀")};
    for (int i = 0; i <= kResultCodesMax; ++i) {
        const int row = i / linesPerRow;
        const int group = 3 - i % linesPerRow;
        const QString line = marks[group] + Wide(QStringLiteral("R%1").arg(row)) + QStringLiteral(" [ｓ]");
        const QString link = QStringLiteral("streaming.php?code=%1&amp;type=B0%2").arg(row).arg(group) + QStringLiteral("00");
        if (form->List1->item(i)->text() != line || ResultCodes[i] != link)
            QFAIL(qPrintable(QStringLiteral("line %1: %2 / %3").arg(i).arg(form->List1->item(i)->text(), ResultCodes[i])));
    }
    QCOMPARE(pages.targets().size(), pagesNeeded);
}

void TestSearch::singerEdgeCases_data() {
    QTest::addColumn<QString>("singerB");  // "ok", "stall", "nobanner"
    QTest::addColumn<bool>("aHasMore");
    QTest::addColumn<QStringList>("titles");
    QTest::addColumn<QStringList>("requested");
    const QString first = QStringLiteral("/free/search_result.php?&keybord_name=x&more_search_flg=m&ken_c=2&keybord_flg=k&year=-");
    QTest::newRow("three singers") << QStringLiteral("ok") << false
                                   << QStringList{QStringLiteral("Ａ１"), QStringLiteral("Ｂ１"), QStringLiteral("Ｃ１")}
                                   << QStringList{first, QStringLiteral("/free/a.php?id=1"), QStringLiteral("/free/b.php"),
                                                  QStringLiteral("/free/c")};
    QTest::newRow("singer without banner") << QStringLiteral("nobanner") << false
                                           << QStringList{QStringLiteral("Ａ１"), QStringLiteral("Ｃ１")}
                                           << QStringList{first, QStringLiteral("/free/a.php?id=1"), QStringLiteral("/free/b.php"),
                                                          QStringLiteral("/free/c")};
    QTest::newRow("singer's further page first") << QStringLiteral("ok") << true
                                                 << QStringList{QStringLiteral("Ａ１"), QStringLiteral("Ａ２"), QStringLiteral("Ｂ１"),
                                                                QStringLiteral("Ｃ１")}
                                                 << QStringList{first, QStringLiteral("/free/a.php?id=1"),
                                                                QStringLiteral("/free/search_result.php?start=31"),
                                                                QStringLiteral("/free/b.php"), QStringLiteral("/free/c")};
    // Slow: a whole wait of 100 passes.
    QTest::newRow("singer timed out") << QStringLiteral("stall") << false << QStringList{QStringLiteral("Ａ１")}
                                      << QStringList{first, QStringLiteral("/free/a.php?id=1"), QStringLiteral("/free/b.php")};
}

void TestSearch::singerEdgeCases() {
    QFETCH(QString, singerB);
    QFETCH(bool, aHasMore);
    QFETCH(QStringList, titles);
    QFETCH(QStringList, requested);
    PageServer pages;
    qputenv("VELMORA_SERVICE_URL", pages.baseUrl().toUtf8());
    // The first page: three singer links, and links outside the table that do not count.
    pages.setHtml("/free/search_result.php",
                  QStringLiteral("<a href=\"zzz\">x</a><table><tr><td>アーティスト名</td><td>曲数</td></tr>\n"
                                 "<tr><td><a href=\"a.php?id=1\">A</a></td></tr>\n"
                                 "<tr><td><a href=\"b.php\" class=\"s\">B</a></td></tr>\n"
                                 "<tr><td><a href=\"c\" title=\"C\">C</a></td></tr>\n</table><a href=\"yyy\">y</a>"));
    pages.setHtml("/free/a.php", SmallResultPage({QStringLiteral("A1")},
                                                 aHasMore ? QStringLiteral("<a href=\"search_result.php?start=31\">") : QString()));
    pages.setHtml("/free/search_result.php?start=31", SmallResultPage({QStringLiteral("A2")}));
    if (singerB == QLatin1String("stall")) {
        PageServer::Page stall;
        stall.body = platform::ToCp932(SmallResultPage({QStringLiteral("B1")}));
        stall.stallAfter = 0;  // the head, then nothing
        pages.setPage("/free/b.php", stall);
    } else if (singerB == QLatin1String("nobanner")) {
        pages.setHtml("/free/b.php", QStringLiteral("<html>該当する曲は見つかりませんでした。</html>"));
    } else {
        pages.setHtml("/free/b.php", SmallResultPage({QStringLiteral("B1")}));
    }
    pages.setHtml("/free/c", SmallResultPage({QStringLiteral("C1")}));

    search(QStringLiteral("x"), false, false);
    QStringList expected;
    for (const QString& title : titles) expected << QStringLiteral("\u3000") + title + QStringLiteral(" [歌手]");
    QCOMPARE(listedTexts(), expected);
    QStringList sent;
    for (const QByteArray& target : pages.targets()) sent << QString::fromLatin1(target);
    QCOMPARE(sent, requested);
}

void TestSearch::clearDuringSingerWait() {
    PageServer pages;
    qputenv("VELMORA_SERVICE_URL", pages.baseUrl().toUtf8());
    pages.setHtml("/free/search_result.php",
                  QStringLiteral("<table><tr><td>アーティスト名</td></tr><tr><td><a href=\"a\">A</a></td></tr>"
                                 "<tr><td><a href=\"b\">B</a></td></tr></table>"));
    // The first singer's page never comes: "Clear" ends the wait.
    PageServer::Page never;
    never.body = platform::ToCp932(SmallResultPage({QStringLiteral("A1")}));
    never.stallAfter = 0;
    pages.setPage("/free/a", never);
    pages.setHtml("/free/b", SmallResultPage({QStringLiteral("B1")}));
    When([&pages] { return pages.heads.size() == 2; },
         [this] { QTimer::singleShot(0, form.get(), [this] { QTest::mouseClick(form->Label7, Qt::LeftButton); }); });
    search(QStringLiteral("x"), false, false);
    QCOMPARE(form->List1->count(), 0);
    QCOMPARE(pages.targets().size(), 2);
}

void TestSearch::kanaPanelLayout_data() {
    QTest::addColumn<int>("column");
    QTest::addColumn<int>("index");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QRect>("twips");
    QTest::newRow("あ") << 0 << 0 << QStringLiteral("あ") << QRect(240, 240, 375, 375);
    QTest::newRow("ぉ") << 4 << 5 << QStringLiteral("ぉ") << QRect(1680, 2160, 375, 375);
    QTest::newRow("は after the gap") << 5 << 0 << QStringLiteral("は") << QRect(2160, 240, 375, 375);
    QTest::newRow("ゆ") << 7 << 1 << QStringLiteral("ゆ") << QRect(2880, 960, 375, 375);
    QTest::newRow("ょ") << 7 << 3 << QStringLiteral("ょ") << QRect(2880, 2160, 375, 375);
    QTest::newRow("を") << 9 << 1 << QStringLiteral("を") << QRect(3600, 1320, 375, 375);
    QTest::newRow("ん") << 9 << 2 << QStringLiteral("ん") << QRect(3600, 1680, 375, 375);
    QTest::newRow("ー") << 9 << 3 << QStringLiteral("ー") << QRect(3600, 2160, 375, 375);
    QTest::newRow("っ") << 8 << 5 << QStringLiteral("っ") << QRect(3240, 2160, 375, 375);
}

void TestSearch::kanaPanelLayout() {
    QFETCH(int, column);
    QFETCH(int, index);
    QFETCH(QString, caption);
    QFETCH(QRect, twips);
    const int sizes[10] = {6, 6, 6, 6, 6, 6, 6, 4, 6, 4};
    for (int c = 0; c < 10; ++c) QCOMPARE(form->KanaColumns[c].size(), sizes[c]);
    QPushButton* key = form->KanaColumns[column][index];
    QCOMPARE(key->text(), caption);
    QCOMPARE(key->parentWidget(), form->Frame1);
    QCOMPARE(key->geometry(), QRect(twips.x() / 15, twips.y() / 15, twips.width() / 15, twips.height() / 15));
    QVERIFY(key->font().bold());
    QCOMPARE(key->font().pointSizeF(), 14.25);
    QCOMPARE(key->focusPolicy(), Qt::NoFocus);

    QCOMPARE(form->Command14[0]->text(), QStringLiteral("゛"));
    QCOMPARE(form->Command14[1]->text(), QStringLiteral("゜"));
    QCOMPARE(form->Command14[0]->geometry(), QRect(280, 16, 25, 33));
    QCOMPARE(form->Command14[1]->geometry(), QRect(280, 56, 25, 33));
    QCOMPARE(form->Command14[0]->font().pointSizeF(), 18.0);
    QCOMPARE(form->Command14[1]->font().pointSizeF(), 20.25);
    QCOMPARE(form->Command18->text(), QStringLiteral("検索"));
    QCOMPARE(form->Command18->geometry(), QRect(280, 96, 57, 73));
}

void TestSearch::kanaAndMarkKeys() {
    auto press = [this](int column, int index) { QTest::mouseClick(form->KanaColumns[column][index], Qt::LeftButton); };
    auto mark = [this](int index) { QTest::mouseClick(form->Command14[index], Qt::LeftButton); };
    mark(0);
    mark(1);
    QCOMPARE(form->Text1->text(), QString());  // no mark on its own
    press(1, 0);                               // か
    QCOMPARE(form->Text1->text(), QStringLiteral("か"));
    mark(0);
    QCOMPARE(form->Text1->text(), QStringLiteral("が"));
    mark(0);
    QCOMPARE(form->Text1->text(), QStringLiteral("が"));
    press(5, 0);  // は
    mark(1);
    QCOMPARE(form->Text1->text(), QStringLiteral("がぱ"));
    press(0, 2);  // う
    mark(0);
    QCOMPARE(form->Text1->text(), QStringLiteral("がぱヴ"));
    press(9, 3);  // ー
    press(7, 3);  // ょ
    QCOMPARE(form->Text1->text(), QStringLiteral("がぱヴーょ"));
}

void TestSearch::changeRuleWhileTyping() {
    form->Text1->setFocus();
    QVERIFY(QTest::qWaitFor([this] { return form->Text1->hasFocus(); }, 60000));
    QTest::keyClicks(form->Text1, QStringLiteral("12"));
    QCOMPARE(form->Text1->text(), QStringLiteral("2"));
    form->Text1->clear();
    QTest::keyClicks(form->Text1, QStringLiteral("21"));
    QCOMPARE(form->Text1->text(), QStringLiteral("21"));
    form->Text1->setText(QStringLiteral("0"));  // from anywhere, not only typing
    QCOMPARE(form->Text1->text(), QString());
    form->Text1->setText(QStringLiteral("１"));
    QCOMPARE(form->Text1->text(), QStringLiteral("１"));
}

void TestSearch::clearLabel() {
    form->Text1->setText(QStringLiteral("あいう"));
    // The label's colour as it is painted during the click.
    struct PaintSpy : QObject {
        QColor seen;
        bool eventFilter(QObject* watched, QEvent* event) override {
            if (event->type() == QEvent::Paint && !seen.isValid())
                seen = static_cast<QWidget*>(watched)->palette().color(QPalette::WindowText);
            return false;
        }
    } spy;
    form->Label7->installEventFilter(&spy);
    // A timer due during the flash runs only after it: the pause lets no event through.
    bool timerRan = false;
    bool timerSawCancel = false;
    QTimer::singleShot(50, form.get(), [&] {
        timerRan = true;
        timerSawCancel = form->SearchCancelled();
    });
    QTest::mouseClick(form->Label7, Qt::LeftButton);
    form->Label7->removeEventFilter(&spy);
    QCOMPARE(spy.seen, QColor(255, 0, 0));
    QCOMPARE(form->Label7->palette().color(QPalette::WindowText), QColor(255, 255, 0));
    QCOMPARE(form->Text1->text(), QString());
    QVERIFY(form->SearchCancelled());
    QVERIFY(QTest::qWaitFor([&] { return timerRan; }, 60000));
    QVERIFY(timerSawCancel);
}

void TestSearch::inputMethodFollowsFocus() {
    form->activateWindow();
    form->Text1->setFocus();
    QVERIFY(QTest::qWaitFor([this] { return form->Text1->hasFocus(); }, 60000));
    QCOMPARE(form->Text1->inputMethodHints(), Qt::ImhNone);
    QVERIFY(form->Text1->testAttribute(Qt::WA_InputMethodEnabled));
    form->txtDummy->setFocus();
    QVERIFY(QTest::qWaitFor([this] { return !form->Text1->hasFocus(); }, 60000));
    QVERIFY(form->Text1->inputMethodHints() & Qt::ImhLatinOnly);
    form->Text1->setFocus();
    QVERIFY(QTest::qWaitFor([this] { return form->Text1->hasFocus(); }, 60000));
    QCOMPARE(form->Text1->inputMethodHints(), Qt::ImhNone);
}

QTEST_MAIN(TestSearch)
#include "tst_search.moc"
