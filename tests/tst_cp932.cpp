// The Japanese ANSI code page at every boundary of the program.
#include "platform/Cp932.h"

#include <QRandomGenerator>
#include <QtTest>

using platform::FromCp932;
using platform::ToCp932;

// Three groups: pairs that convert exactly both ways, texts that lose something on the way to
// bytes, and bytes that do not form valid text. The last test then holds the table-driven
// functions against the plain converters, which the earlier tests have pinned down.
class TestCp932 : public QObject {
    Q_OBJECT

private slots:
    void roundTrip_data();
    void roundTrip();
    void toCp932OneWay_data();
    void toCp932OneWay();
    void brokenBytes_data();
    void brokenBytes();
    void longText();
    void tableAgreesWithTheConverter();
};

// A pair belongs here just when it is reversible, since roundTrip() checks both directions. Lossy
// texts go into toCp932OneWay_data().
void TestCp932::roundTrip_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QByteArray>("bytes");
    QTest::newRow("empty") << QString() << QByteArray();
    QTest::newRow("ascii") << QStringLiteral("Hello, World! ~") << QByteArray("Hello, World! ~");
    QTest::newRow("hiragana") << QStringLiteral("かな") << QByteArray("\x82\xA9\x82\xC8");
    QTest::newRow("katakana") << QStringLiteral("カラオケ") << QByteArray("\x83\x4A\x83\x89\x83\x49\x83\x50");
    QTest::newRow("half-width katakana") << QStringLiteral("ｶﾗｵｹﾃﾞ") << QByteArray("\xB6\xD7\xB5\xB9\xC3\xDE");
    // The second byte of these is a backslash: the classic Shift_JIS trap.
    QTest::newRow("hyo") << QStringLiteral("表") << QByteArray("\x95\x5C");
    QTest::newRow("so") << QStringLiteral("ソ") << QByteArray("\x83\x5C");
    // Here 0x5C occurs as a real path separator, next to two-byte characters, and has to come back
    // as a backslash.
    QTest::newRow("backslash stays") << QStringLiteral("D:\\カラオケ\\") << QByteArray("D:\\\x83\x4A\x83\x89\x83\x49\x83\x50\\");
    // The wave dash in the one-way table encodes to these same bytes. Decoding can give one
    // character back, and that is this one.
    QTest::newRow("full-width tilde") << QStringLiteral("～") << QByteArray("\x81\x60");
    QTest::newRow("full-width backslash") << QStringLiteral("＼") << QByteArray("\x81\x5F");
    QTest::newRow("full-width space") << QStringLiteral("　") << QByteArray("\x81\x40");
    QTest::newRow("circled one (NEC row)") << QStringLiteral("①") << QByteArray("\x87\x40");
    // The literal is split because a hex escape takes every hex digit that follows: "\x4A1" would
    // be read as one escape.
    QTest::newRow("mixed") << QStringLiteral("abcカ1ｶ表") << QByteArray("abc\x83\x4A" "1\xB6\x95\x5C");
}

void TestCp932::roundTrip() {
    QFETCH(QString, text);
    QFETCH(QByteArray, bytes);
    QCOMPARE(ToCp932(text), bytes);
    QCOMPARE(FromCp932(bytes), text);
}

void TestCp932::toCp932OneWay_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QByteArray>("bytes");
    // Characters Windows maps to the nearest CP932 form.
    QTest::newRow("wave dash") << QStringLiteral("〜") << QByteArray("\x81\x60");
    QTest::newRow("minus sign") << QStringLiteral("−") << QByteArray("\x81\x7C");
    // Without a CP932 form: one "?" per character, the rest unharmed.
    QTest::newRow("euro") << QStringLiteral("a€b") << QByteArray("a?b");
    QTest::newRow("hangul") << QStringLiteral("한글") << QByteArray("??");
    // Two UTF-16 units but one character, hence one "?" and not two.
    QTest::newRow("surrogate pair") << QStringLiteral("x😀y") << QByteArray("x?y");
    // The unit after a lone high surrogate is no partner for it, so it must be converted by itself
    // and not swallowed.
    QTest::newRow("lone high surrogate") << (QStringLiteral("x") + QChar(0xD800) + QStringLiteral("カ"))
                                         << QByteArray("x?\x83\x4A");
    QTest::newRow("lone surrogate at end") << (QStringLiteral("x") + QChar(0xD800)) << QByteArray("x?");
    QTest::newRow("lone low surrogate") << (QChar(0xDC00) + QStringLiteral("y")) << QByteArray("?y");
}

void TestCp932::toCp932OneWay() {
    QFETCH(QString, text);
    QFETCH(QByteArray, bytes);
    QCOMPARE(ToCp932(text), bytes);
}

// Each byte that cannot be decoded is expected as one U+FFFD, with the text around it intact.
void TestCp932::brokenBytes_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("text");
    const QChar bad(0xFFFD);
    QTest::newRow("cut-off lead byte") << QByteArray("\x83") << QString(bad);
    QTest::newRow("text then cut-off lead byte") << QByteArray("ab\x83\x4A\x95") << (QStringLiteral("abカ") + bad);
    // A blank cannot be a second byte, so just the lead byte is replaced and the blank survives.
    QTest::newRow("lead byte before a blank") << QByteArray("\x81 x") << (bad + QStringLiteral(" x"));
    QTest::newRow("byte never used") << QByteArray("a\xFF" "b") << (QStringLiteral("a") + bad + QStringLiteral("b"));
    // The explicit length keeps the NUL and the "b"; without it the array would end at the NUL.
    QTest::newRow("NUL passes") << QByteArray("a\0b", 3) << QString(QStringLiteral("a") + QChar(0) + QStringLiteral("b"));
}

void TestCp932::brokenBytes() {
    QFETCH(QByteArray, bytes);
    QFETCH(QString, text);
    QCOMPARE(FromCp932(bytes), text);
}

void TestCp932::longText() {
    // Far beyond any buffer the converter starts with, both directions.
    QString text;
    // Each round adds three characters of 2 + 1 + 1 bytes, hence the 40000 * 4 = 160000 bytes
    // expected below.
    for (int i = 0; i < 40000; ++i) text += QStringLiteral("表aｶ");
    const QByteArray bytes = ToCp932(text);
    QCOMPARE(bytes.size(), qsizetype(40000) * 4);
    QCOMPARE(FromCp932(bytes), text);
}

void TestCp932::tableAgreesWithTheConverter() {
    // Every byte pair, each also cut short after its first byte and set
    // between ASCII; then random byte strings, and longer ones mostly of
    // ASCII (as pages are) with runs of every length.
    for (int a = 0; a < 256; ++a) {
        for (int b = 0; b < 256; ++b) {
            // The neighbours reveal a wrong step width: if the second byte is itself a lead byte,
            // the "y" may belong to it, and both functions must agree on that.
            const char bytes[] = {'x', char(a), char(b), 'y'};
            const QByteArrayView all(bytes, 4);
            // Compared by hand so that a failure names the byte pair in hex.
            if (platform::FromCp932Fast(all) != platform::FromCp932(all))
                QFAIL(qPrintable(QStringLiteral("bytes %1 %2").arg(a, 2, 16).arg(b, 2, 16)));
        }
        const char cut[] = {'x', char(a)};
        QCOMPARE(platform::FromCp932Fast(QByteArrayView(cut, 2)), platform::FromCp932(QByteArrayView(cut, 2)));
    }
    // A fixed seed, so a failing string turns up again on the next run.
    QRandomGenerator random(932);
    for (int i = 0; i < 2000; ++i) {
        // The upper bound is exclusive: lengths run from 1 to 63.
        QByteArray bytes(random.bounded(1, 64), Qt::Uninitialized);
        for (char& c : bytes) c = char(random.bounded(256));
        QCOMPARE(platform::FromCp932Fast(bytes), platform::FromCp932(bytes));
    }
    for (int i = 0; i < 2000; ++i) {
        QByteArray bytes(random.bounded(1, 300), Qt::Uninitialized);
        // About one byte in 40 is 0x80 or above, which leaves long ASCII stretches broken at
        // random places.
        for (char& c : bytes) c = char(random.bounded(40) == 0 ? random.bounded(0x80, 256) : random.bounded(0x80));
        QCOMPARE(platform::FromCp932Fast(bytes), platform::FromCp932(bytes));
    }
    QCOMPARE(platform::FromCp932Fast(QByteArrayView()), QString());

    // One unit's code: what the converter gives for the unit alone, lone
    // surrogates and units without a code ("?") included.
    for (int u = 0; u < 0x10000; ++u) {
        const QByteArray code = ToCp932(QString(QChar(char16_t(u))));
        // Two bytes combine with the first as the high one: 表 is 0x95 0x5C, so 0x955C. A single
        // byte is its own code, "?" giving 63. The uchar casts keep bytes from 0x80 up from
        // turning negative.
        const int expected = code.size() == 2 ? uchar(code[0]) * 256 + uchar(code[1]) : (code.isEmpty() ? 0 : uchar(code[0]));
        if (platform::Cp932CodeOf(QChar(char16_t(u))) != expected) QFAIL(qPrintable(QString::number(u, 16)));
    }
}

// The conversions need no application object.
QTEST_APPLESS_MAIN(TestCp932)
#include "tst_cp932.moc"
