// The search's pure pieces: the search text's encoding, the request address,
// the full-width conversion of result lines, the kana mark keys and the search
// box's change rule.
#include "core/KanaMarks.h"
#include "search/FetchServicePage.h"
#include "search/SearchRequest.h"
#include "search/modURLEncode.h"
#include "support/Wide.h"

#include <QtTest>

// Runs the search's text functions on fixed inputs and compares whole results. Qt Test calls a
// slot once for each row that the slot of the same name ending in _data has filled in, and QFETCH
// picks the row's columns by their names, so a renamed column must be renamed in both. The
// functions under test need no window and no network. The header check is the one that depends on
// outside state, an environment variable it sets and takes back itself.
class TestSearchLogic : public QObject {
    Q_OBJECT
private slots:
    void urlEncode_data();
    void urlEncode();
    void urlEncodeLongTextIsWhole();
    void searchAddress_data();
    void searchAddress();
    void headerBlock();
    void wide_data();
    void wide();
    void marks_data();
    void marks();
    void changeRule_data();
    void changeRule();
};

void TestSearchLogic::urlEncode_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("encoded");
    // あ is 82 A0 and い is 82 A2 in CP932; every byte becomes a percent sign and two capital hex
    // digits.
    QTest::newRow("hiragana") << QStringLiteral("あい") << QStringLiteral("%82%A0%82%A2");
    QTest::newRow("space is plus") << QStringLiteral("AB 12") << QStringLiteral("AB+12");
    // 表 is 95 5C. The second byte equals an ASCII backslash, which would go out raw on its own; as
    // the second half of a pair it is escaped.
    QTest::newRow("second byte below 0x80") << QStringLiteral("表") << QStringLiteral("%95%5C");
    // ｱ is the single byte B1, but a byte that high opens a pair, so the A after it (41) is
    // escaped as if it were a second half.
    QTest::newRow("half-width kana takes the next byte") << QStringLiteral("ｱA") << QStringLiteral("%B1%41");
    // The pair flag does not know characters: 0x95 closes the pair that ｱ
    // opened, so 表's second byte goes out raw.
    QTest::newRow("half-width kana then kanji") << QStringLiteral("ｱ表x") << QStringLiteral("%B1%95\\x");
    // QString compares a null and an empty string as equal, so this row accepts either.
    QTest::newRow("empty") << QString() << QString();
    // Bytes that would end the value, start an escape or cut the request.
    QTest::newRow("&") << QStringLiteral("&") << QStringLiteral("%26");
    QTest::newRow("+") << QStringLiteral("+") << QStringLiteral("%2B");
    QTest::newRow("#") << QStringLiteral("#") << QStringLiteral("%23");
    QTest::newRow("%") << QStringLiteral("%") << QStringLiteral("%25");
    QTest::newRow("=") << QStringLiteral("=") << QStringLiteral("%3D");
    QTest::newRow("?") << QStringLiteral("?") << QStringLiteral("%3F");
    QTest::newRow("Love & Peace") << QStringLiteral("Love & Peace") << QStringLiteral("Love+%26+Peace");
    // The percent sign becomes %25, while 勇 (97 45) and 気 (8B 43) have second bytes that equal the
    // letters E and C and are still escaped.
    QTest::newRow("100%勇気") << QStringLiteral("100%勇気") << QStringLiteral("100%25%97%45%8B%43");
    QTest::newRow("C#") << QStringLiteral("C#") << QStringLiteral("C%23");
    QTest::newRow("other ASCII stays raw") << QStringLiteral("a-Z_0.~!*'()/:;,@$[]")
                                           << QStringLiteral("a-Z_0.~!*'()/:;,@$[]");
    // The code page's stand-in for a character it has no form for is a "?" like any other.
    QTest::newRow("no CP932 form") << QStringLiteral("a😀b") << QStringLiteral("a%3Fb");
}

void TestSearchLogic::urlEncode() {
    QFETCH(QString, text);
    QFETCH(QString, encoded);
    QCOMPARE(URLEncode(text), encoded);
}

// 20000 kana make 40000 CP932 bytes, so a length kept in a signed 16-bit number would not hold
// them.
void TestSearchLogic::urlEncodeLongTextIsWhole() {
    // Far beyond 32767 bytes: encoded whole, nothing cut.
    const QString text(20000, QChar(u'あ'));
    const QString encoded = URLEncode(text);
    // Two bytes for each kana and three characters for each byte give 120000 characters.
    QCOMPARE(encoded.size(), qsizetype(20000 * 6));
    QVERIFY(encoded.startsWith(QStringLiteral("%82%A0%82%A0")));
    QVERIFY(encoded.endsWith(QStringLiteral("%82%A0")));
}

// The title flag picks ken_c=1 or, when false, 2; the prefix flag picks keybord_flg=b or k. The
// text arrives already encoded in keybord_name.
void TestSearchLogic::searchAddress_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("title");
    QTest::addColumn<bool>("prefix");
    QTest::addColumn<QString>("query");
    QTest::newRow("title prefix")
        << QStringLiteral("あい") << true << true
        << QStringLiteral("?&keybord_name=%82%A0%82%A2&more_search_flg=m&ken_c=1&keybord_flg=b&year=-");
    QTest::newRow("singer partial")
        << QStringLiteral("AB 12") << false << false
        << QStringLiteral("?&keybord_name=AB+12&more_search_flg=m&ken_c=2&keybord_flg=k&year=-");
    // An empty text keeps its parameter with nothing after the equals sign; the rest of the query
    // does not change.
    QTest::newRow("empty box") << QString() << true << false
                               << QStringLiteral("?&keybord_name=&more_search_flg=m&ken_c=1&keybord_flg=k&year=-");
}

void TestSearchLogic::searchAddress() {
    QFETCH(QString, text);
    QFETCH(bool, title);
    QFETCH(bool, prefix);
    QFETCH(QString, query);
    QCOMPARE(searchrequest::SearchAddress(QStringLiteral("http://h:1/"), QStringLiteral("yahoo"), text, title, prefix),
             QStringLiteral("http://h:1/yahoo/search_result.php") + query);
    // These two calls use none of the row's columns, so they give the same result in every row.
    // The start number goes into the address as it is, and the search text is not repeated.
    QCOMPARE(searchrequest::FurtherPageAddress(QStringLiteral("http://h:1/"), QStringLiteral("free"), 61),
             QStringLiteral("http://h:1/free/search_result.php?start=61"));
    // The link is appended as written: &amp; must not be turned into a plain ampersand here.
    QCOMPARE(searchrequest::SingerPageAddress(QStringLiteral("http://h:1/"), QStringLiteral("free"),
                                              QStringLiteral("artist.php?id=3&amp;x=1")),
             QStringLiteral("http://h:1/free/artist.php?id=3&amp;x=1"));
}

void TestSearchLogic::headerBlock() {
    // Must be set before the call, because the expected Host line is this address without its
    // scheme and closing slash, with the port kept.
    qputenv("VELMORA_SERVICE_URL", "http://karaoke.example:8931/");
    // The block is compared as one string, so the order of the lines counts too, and there is no
    // line break after the last one.
    QCOMPARE(ServiceRequestHeaders(),
             QStringLiteral("Accept: text/html, application/xhtml+xml, */*\r\n"
                            "Accept-Language: ja-JP\r\n"
                            "User-Agent: Mozilla/5.0 (Windows NT 6.1; Trident/7.0; rv:11.0) like Gecko\r\n"
                            "Accept-Encoding: gzip, deflate\r\n"
                            "Host: karaoke.example:8931\r\n"
                            "DNT: 1\r\n"
                            "Connection: Keep-Alive"));
    // The environment belongs to the whole process, so the variable is removed before the next
    // slot runs.
    qunsetenv("VELMORA_SERVICE_URL");
}

void TestSearchLogic::wide_data() {
    QTest::addColumn<QString>("narrow");
    QTest::addColumn<QString>("wide");
    // ASCII symbols, digits and letters move up by FEE0 hex: a (61) becomes ａ (FF41).
    QTest::newRow("letters") << QStringLiteral("abc") << QStringLiteral("ａｂｃ");
    // The blank does not follow that offset; it becomes the ideographic space, U+3000.
    QTest::newRow("space") << QStringLiteral("Ab Cd") << QStringLiteral("Ａｂ　Ｃｄ");
    QTest::newRow("digits and symbols") << QStringLiteral("09!&~'\"-")
                                        << QStringLiteral("０９！＆～＇＂－");
    QTest::newRow("entity is shown as written") << QStringLiteral("&amp;") << QStringLiteral("＆ａｍｐ；");
    QTest::newRow("backslash widens like every symbol") << QStringLiteral("a\\b") << QStringLiteral("ａ＼ｂ");
    QTest::newRow("half-width katakana") << QStringLiteral("ｱｲｳｴｵｦｯｰ") << QStringLiteral("アイウエオヲッー");
    // Ten characters go in and five come out, as each mark merges into the kana before it.
    QTest::newRow("voiced joins") << QStringLiteral("ｶﾞｷﾞﾂﾞﾄﾞﾊﾞ") << QStringLiteral("ガギヅドバ");
    QTest::newRow("semi-voiced joins") << QStringLiteral("ﾊﾟﾋﾟﾌﾟﾍﾟﾎﾟ") << QStringLiteral("パピプペポ");
    // ヴ does not directly follow ウ in Unicode as ガ follows カ, so adding one to the code would not
    // reach it.
    QTest::newRow("vu") << QStringLiteral("ｳﾞ") << QStringLiteral("ヴ");
    // ア has no voiced form and マ no semi-voiced one, and the last mark follows another mark; all
    // three widen alone.
    QTest::newRow("mark without a pair stays a mark") << QStringLiteral("ｱﾞﾏﾟﾞ") << QStringLiteral("ア゛マ゜゛");
    QTest::newRow("half-width punctuation") << QStringLiteral("｢｡､･｣") << QStringLiteral("「。、・」");
    QTest::newRow("wide and kanji untouched") << QStringLiteral("漢字かなカナＡ") << QStringLiteral("漢字かなカナＡ");
    QTest::newRow("controls untouched") << QStringLiteral("a\nb") << QStringLiteral("ａ\nｂ");
    // The TAB between ｶ and its mark must be gone before the two are joined. A line feed, by
    // contrast, stays.
    QTest::newRow("TABs left out, a kana and its mark join") << QStringLiteral("a\tｶ\tﾞ") << QStringLiteral("ａガ");
    QTest::newRow("empty") << QString() << QString();
}

void TestSearchLogic::wide() {
    QFETCH(QString, narrow);
    QFETCH(QString, wide);
    QCOMPARE(Wide(narrow), wide);
}

// Key 0 is the voiced mark and key 1 the semi-voiced one.
void TestSearchLogic::marks_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("key");
    QTest::addColumn<QString>("after");
    QTest::newRow("ka voiced") << QStringLiteral("か") << 0 << QStringLiteral("が");
    // A second press does not take the mark away again.
    QTest::newRow("ga voiced again") << QStringLiteral("が") << 0 << QStringLiteral("が");
    // A voiced kana is not switched to its semi-voiced form; ぱ is reached only from は.
    QTest::newRow("ba semi-voiced") << QStringLiteral("ば") << 1 << QStringLiteral("ば");
    QTest::newRow("ha semi-voiced") << QStringLiteral("は") << 1 << QStringLiteral("ぱ");
    QTest::newRow("ho voiced") << QStringLiteral("ほ") << 0 << QStringLiteral("ぼ");
    // CP932 has the katakana ヴ but no hiragana form of it.
    QTest::newRow("u voiced is katakana vu") << QStringLiteral("あう") << 0 << QStringLiteral("あヴ");
    QTest::newRow("u semi-voiced") << QStringLiteral("う") << 1 << QStringLiteral("う");
    QTest::newRow("ka semi-voiced") << QStringLiteral("か") << 1 << QStringLiteral("か");
    QTest::newRow("katakana") << QStringLiteral("カ") << 0 << QStringLiteral("カ");
    QTest::newRow("latin") << QStringLiteral("a") << 1 << QStringLiteral("a");
    // With no last character to look at, both keys must hand back empty text.
    QTest::newRow("empty voiced") << QString() << 0 << QString();
    QTest::newRow("empty semi-voiced") << QString() << 1 << QString();
    QTest::newRow("only the last") << QStringLiteral("かか") << 0 << QStringLiteral("かが");
    // つ has a voiced form, but the small っ does not and must not be taken for it.
    QTest::newRow("small tsu") << QStringLiteral("っ") << 0 << QStringLiteral("っ");
    QTest::newRow("to voiced") << QStringLiteral("と") << 0 << QStringLiteral("ど");
}

void TestSearchLogic::marks() {
    QFETCH(QString, text);
    QFETCH(int, key);
    QFETCH(QString, after);
    QCOMPARE(kanamarks::ApplyMark(text, key), after);
}

// Only a text that is exactly a half-width 1 or 0 is emptied.
void TestSearchLogic::changeRule_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("kept");
    QTest::newRow("1") << QStringLiteral("1") << QString();
    QTest::newRow("0") << QStringLiteral("0") << QString();
    QTest::newRow("2") << QStringLiteral("2") << QStringLiteral("2");
    QTest::newRow("21") << QStringLiteral("21") << QStringLiteral("21");
    // Both digits are ones that vanish alone, yet 10 stays: the rule looks at the whole text, not
    // at single characters.
    QTest::newRow("10") << QStringLiteral("10") << QStringLiteral("10");
    QTest::newRow("full-width 1") << QStringLiteral("１") << QStringLiteral("１");
    QTest::newRow("1 with blank") << QStringLiteral(" 1") << QStringLiteral(" 1");
    QTest::newRow("empty") << QString() << QString();
}

void TestSearchLogic::changeRule() {
    QFETCH(QString, text);
    QFETCH(QString, kept);
    QCOMPARE(kanamarks::ChangeRule(text), kept);
}

// The guiless main creates no GUI application, so the test runs without a display.
QTEST_GUILESS_MAIN(TestSearchLogic)
#include "tst_search_logic.moc"
