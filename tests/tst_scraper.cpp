// The page readers: result pages, singer lists, streaming pages and the
// ranking. Every page shape is a case in tests/data/<reader>/ (the page as the
// service sends it, in CP932, beside what reading it gives, in UTF-8; see the
// README there); the small rules stay here as code.
#include "DemoPages.h"
#include "platform/Cp932.h"
#include "playback/Ranking.h"
#include "playback/StreamingPage.h"
#include "search/ArtistPage.h"
#include "search/ResultPage.h"

#include <QDir>
#include <QFile>
#include <QtTest>

namespace {

// The build must define VELMORA_TEST_DATA as a string literal, because QStringLiteral needs its
// text at compile time.
const QString kDataFolder = QStringLiteral(VELMORA_TEST_DATA);
// Each name is both a sub-folder of the data folder and the word Read() branches on. A name
// without a branch there reads as an empty list.
const QStringList kReaders = {QStringLiteral("result"), QStringLiteral("singer"), QStringLiteral("streaming"),
                              QStringLiteral("ranking")};

// "\t", "\n", "\r" and "\\" in a value stand for TAB, LF, CR and a backslash.
QString Unescape(QStringView value) {
    QString out;
    out.reserve(value.size());
    for (qsizetype i = 0; i < value.size(); ++i) {
        // A backslash that ends the value has nothing to escape, so it is kept as it is; the
        // length test also keeps the look-ahead below inside the view.
        if (value[i] != QLatin1Char('\\') || i + 1 == value.size()) {
            out += value[i];
            continue;
        }
        // Stepping past the escaped character stops it from being read again: two backslashes and
        // a "t" give a backslash and a "t", not a TAB. Before any other character the backslash is
        // simply dropped.
        const QChar next = value[++i];
        if (next == QLatin1Char('t')) out += QLatin1Char('\t');
        else if (next == QLatin1Char('n')) out += QLatin1Char('\n');
        else if (next == QLatin1Char('r')) out += QLatin1Char('\r');
        else out += next;
    }
    return out;
}

// The "key: value" lines of an expected file, values unescaped; comments
// ("#") and blank lines left out.
QStringList ReadExpected(const QByteArray& utf8) {
    QStringList fields;
    // Only LF ends a line, and FileBytes() reads without translating line ends, so a CR before the
    // LF would stay in the value and make the comparison fail.
    for (const QString& line : QString::fromUtf8(utf8).split(QLatin1Char('\n'))) {
        if (line.trimmed().isEmpty() || line.startsWith(QLatin1Char('#'))) continue;
        // The first colon divides the line, so a value may hold colons of its own. A line without
        // one becomes a key with an empty value.
        const qsizetype colon = line.indexOf(QLatin1Char(':'));
        QStringView value = QStringView(line).sliced(colon < 0 ? line.size() : colon + 1);
        // Just one space goes, so "key:value" and "key: value" read alike, while a second leading
        // space belongs to the value.
        if (value.startsWith(QLatin1Char(' '))) value = value.sliced(1);
        fields << QStringView(line).first(colon < 0 ? line.size() : colon).toString() + QStringLiteral(": ") + Unescape(value);
    }
    return fields;
}

// The value of the first `key` field; empty when there is none.
QString Field(const QStringList& fields, QStringView key) {
    // The key must be followed at once by ": ", so looking for "link" passes over "links to start:
    // 31".
    for (const QString& field : fields)
        if (field.startsWith(key) && QStringView(field).sliced(key.size()).startsWith(u": "))
            return field.sliced(key.size() + 2);
    return {};
}

// Builds the same "key: value" text as ReadExpected(), with the value unescaped, so that the two
// lists can be compared string by string.
QString Entry(const char* key, const QString& value) {
    return QLatin1String(key) + QStringLiteral(": ") + value;
}

// What a reader gives for the page, in the expected file's shape; the inputs
// (preference, first row, prefix) are taken from `expected`.
QStringList Read(const QString& reader, const QString& page, const QStringList& expected) {
    // The lists are compared element by element, so the order of the entries added here is the
    // order an expected file has to use.
    QStringList got;
    if (reader == QLatin1String("result")) {
        // The inputs are written back into the result, so the expected file must name them even
        // when empty. A missing "first row" reads as 0 and then fails as an extra entry.
        const QString preference = Field(expected, u"preference");
        const int firstRow = Field(expected, u"first row").toInt();
        const resultpage::PageRead read = resultpage::ReadResultPage(page, preference, firstRow);
        got << Entry("preference", preference) << Entry("first row", QString::number(firstRow))
            << Entry("banner", read.banner ? QStringLiteral("yes") : QStringLiteral("no"))
            << Entry("next row", QString::number(read.nextRow));
        // "links to start: 31" splits at spaces, and part 3 is "31". The field is repeated only if
        // the page has that link; otherwise it is absent from the result and the comparison fails.
        // These fields belong after "next row" and before the first "line".
        for (const QString& field : expected) {
            const QString start = field.startsWith(QLatin1String("links to start: ")) ? field.section(u' ', 3) : QString();
            if (!start.isEmpty() && resultpage::LinksToStart(page, start.toInt())) got << field;
        }
        for (const resultpage::SearchHit& hit : read.hits) got << Entry("line", hit.line) << Entry("link", hit.link);
    } else if (reader == QLatin1String("singer")) {
        for (const QString& link : artistpage::SingerLinks(page)) got << Entry("link", link);
    } else if (reader == QLatin1String("streaming")) {
        const QString prefix = Field(expected, u"prefix");
        got << Entry("prefix", prefix) << Entry("link", streamingpage::DownloadLink(page, prefix));
    } else if (reader == QLatin1String("ranking")) {
        for (const QString& link : ranking::PoolFromPage(page)) got << Entry("link", link);
    }
    return got;
}

// A file that can't be opened gives the same empty bytes as an empty one, which is why pages()
// checks first that both files exist.
QByteArray FileBytes(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

}  // namespace

// Qt Test runs the private slots as tests; a slot ending in _data fills the table, and its partner
// runs once per row.
class TestScraper : public QObject {
    Q_OBJECT
private slots:
    void pages_data();
    void pages();
    void everyReaderHasCases();
    void pagerLink_data();
    void pagerLink();
    void groupMark_data();
    void groupMark();
    void cutPage();
};

void TestScraper::pages_data() {
    QTest::addColumn<QString>("reader");
    QTest::addColumn<QString>("pagePath");
    QTest::addColumn<QString>("expectedPath");
    for (const QString& reader : kReaders) {
        const QDir folder(kDataFolder + QLatin1Char('/') + reader);
        QStringList cases;
        // Both suffixes are collected, so a page without its expected file, or the reverse, still
        // becomes a row and fails in pages() rather than being passed over.
        for (const QFileInfo& file : folder.entryInfoList({QStringLiteral("*.html"), QStringLiteral("*.expected")}, QDir::Files))
            if (!cases.contains(file.completeBaseName())) cases << file.completeBaseName();
        cases.sort();
        for (const QString& name : cases)
            QTest::addRow("%s/%s", qPrintable(reader), qPrintable(name))
                << reader << folder.filePath(name + QStringLiteral(".html"))
                << folder.filePath(name + QStringLiteral(".expected"));
    }
}

void TestScraper::pages() {
    QFETCH(QString, reader);
    QFETCH(QString, pagePath);
    QFETCH(QString, expectedPath);
    QVERIFY2(QFile::exists(pagePath), qPrintable(pagePath + QStringLiteral(" is missing")));
    QVERIFY2(QFile::exists(expectedPath), qPrintable(expectedPath + QStringLiteral(" is missing")));
    // Decoded as the transfer decodes what the service sends.
    const QString page = platform::FromCp932Fast(FileBytes(pagePath));
    // The expected fields serve twice: Read() takes its inputs from them, and its result is then
    // compared with the whole list.
    const QStringList expected = ReadExpected(FileBytes(expectedPath));
    QCOMPARE(Read(reader, page, expected), expected);
}

// An empty or missing folder adds no rows to pages_data(), so without this check a reader could go
// untested while pages() still passed.
void TestScraper::everyReaderHasCases() {
    for (const QString& reader : kReaders)
        QVERIFY2(!QDir(kDataFolder + QLatin1Char('/') + reader).entryList({QStringLiteral("*.html")}, QDir::Files).isEmpty(),
                 qPrintable(kDataFolder + QLatin1Char('/') + reader + QStringLiteral(" holds no case")));
}

void TestScraper::pagerLink_data() {
    QTest::addColumn<QString>("page");
    QTest::addColumn<int>("start");
    QTest::addColumn<bool>("links");
    QTest::newRow("exact") << QStringLiteral("<a href=\"search_result.php?start=31\">") << 31 << true;
    // The number is matched as text with no check on what follows it: "?start=310" contains
    // "?start=31".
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

// The third character of the code picks the mark and the last two are the rate. A plain song gives
// the full-width space U+3000, which differs from the null QChar given for a code that can't be
// used.
void TestScraper::groupMark_data() {
    QTest::addColumn<QString>("code");
    QTest::addColumn<QChar>("mark");
    QTest::newRow("plain") << QStringLiteral("B0000") << QChar(0x3000);
    QTest::newRow("♪") << QStringLiteral("B0101") << QChar(u'♪');
    QTest::newRow("♂") << QStringLiteral("B0202") << QChar(u'♂');
    QTest::newRow("♀") << QStringLiteral("B0300") << QChar(u'♀');
    QTest::newRow("group past the table") << QStringLiteral("B0900") << QChar();
    // "/" is the character just before "0", so its distance from "0" is -1, the nearest miss below
    // the table.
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

void TestScraper::cutPage() {
    // Pages cut anywhere read to an end and only give lines of whole rows.
    const demo::DemoCatalogue catalogue = demo::LoadCatalogue(demo::BundledCataloguePath());
    const QString page = demo::ResultPage(catalogue.songs, 1, QStringLiteral("全曲"));
    // The uncut page sets the upper limit: a cut may lose hits but must not add any.
    const int whole = int(resultpage::ReadResultPage(page, QString()).hits.size());
    // The cuts fall at 0, 97, 194 and so on, so the first page read is an empty one.
    for (qsizetype cut = 0; cut < page.size(); cut += 97) {
        const auto read = resultpage::ReadResultPage(QStringView(page).left(cut), QString());
        QVERIFY(read.hits.size() <= whole);
        // A line closes with the singer in brackets, so a missing "]" would show that a row cut
        // off part-way had been taken as a hit.
        for (const auto& hit : read.hits) QVERIFY(hit.line.endsWith(QLatin1Char(']')));
    }
}

// Runs with a QCoreApplication only, so tests added here can't create widgets.
QTEST_GUILESS_MAIN(TestScraper)
#include "tst_scraper.moc"
