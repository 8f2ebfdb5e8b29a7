// The playback pipeline's pure pieces: progress texts, download names (also
// from hostile song links), the size of random play's pool and the draw from
// it, and the volume scale. The streaming page and ranking readers have their
// page cases in tests/data (tst_scraper).
#include "core/Volume.h"
#include "playback/ProgressText.h"
#include "playback/Ranking.h"
#include "playback/SongNames.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QtTest>
#include <cmath>

// Checks the free functions of progresstext, songnames, ranking and volume against tables of
// inputs and expected results. Qt Test calls a _data method first and then the method of the same
// name once per row, and QFETCH picks up the row's values by column name and type, so both must
// agree in the pair. The file name tests chain their functions: a link becomes a request URL, the
// URL a download name, that name a numbered one, and the numbered one the cache name again. No
// state passes between tests; the one that writes files does so in its own temporary folder.
class TestPlaybackLogic : public QObject {
    Q_OBJECT

private slots:
    // The percentage is length * 100 / (bufferMB * 1000000), so a megabyte here is 1000000 bytes.
    // It is rounded to a whole number, with exact halves going to the even neighbour, and printed
    // right-aligned in three columns. One bar stands for 5 percent, and the number of bars is
    // rounded as well, not cut off.
    void bufferingText_data() {
        QTest::addColumn<qint64>("length");
        QTest::addColumn<int>("bufferMB");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("filled");
        const QString bars20(20, QLatin1Char('|'));
        QTest::newRow("before the first read") << qint64(0) << 1 << QStringLiteral("バッファ中   0% ") << false;
        // 1234567 of 2000000 bytes is 61.73 percent, shown as 62, and 62 / 5 = 12.4 gives 12 bars.
        QTest::newRow("61.73 -> 62, 12.4 bars -> 12")
            << qint64(1234567) << 2 << QStringLiteral("バッファ中  62% ||||||||||||") << false;
        // A buffer that is exactly full already reads 100 percent but does not count as filled:
        // BufferFilled needs at least one byte more than the buffer size. The next row adds that
        // byte, and the text stays the same while the flag turns true.
        QTest::newRow("exactly the buffer") << qint64(2000000) << 2 << QStringLiteral("バッファ中 100% ") + bars20
                                            << false;
        QTest::newRow("one byte more starts") << qint64(2000001) << 2 << QStringLiteral("バッファ中 100% ") + bars20
                                              << true;
        // 25000 of 1000000 bytes is exactly 2.5 percent. Rounding halves upwards would give 3
        // here; the even neighbour is 2, and 2 / 5 = 0.4 leaves no bar.
        QTest::newRow("2.5 rounds to even 2") << qint64(25000) << 1 << QStringLiteral("バッファ中   2% ") << false;
        QTest::newRow("62.5 rounds to even 62") << qint64(1250000) << 2 << QStringLiteral("バッファ中  62% ||||||||||||")
                                               << false;
        // 64 / 5 = 12.8 gives 13 bars, which shows that the bar count is rounded; cutting it off
        // would give 12.
        QTest::newRow("63.5 rounds to even 64") << qint64(1270000) << 2
                                               << QStringLiteral("バッファ中  64% |||||||||||||") << false;
        QTest::newRow("9.5 rounds up to two digits") << qint64(95000) << 1 << QStringLiteral("バッファ中  10% ||")
                                                    << false;
        QTest::newRow("10.5 rounds down to 10") << qint64(105000) << 1 << QStringLiteral("バッファ中  10% ||") << false;
        // Rounding can show 100 percent with 20 bars before the buffer is full: 995000 of 1000000
        // bytes is 99.5 percent and goes to the even 100. The text therefore can't tell whether
        // playback may start; BufferFilled decides that from the bytes.
        QTest::newRow("99.5 rounds to 100") << qint64(995000) << 1 << QStringLiteral("バッファ中 100% ") + bars20
                                            << false;
        // 33 x 1000 no longer fits 16 bits; the product is taken in 64 bits.
        QTest::newRow("33 MB exactly") << qint64(33000000) << 33 << QStringLiteral("バッファ中 100% ") + bars20
                                       << false;
        QTest::newRow("33 MB and one byte") << qint64(33000001) << 33 << QStringLiteral("バッファ中 100% ") + bars20
                                            << true;
        QTest::newRow("100 MB half way") << qint64(50000000) << 100
                                         << QStringLiteral("バッファ中  50% ") + QString(10, QLatin1Char('|')) << false;
        // 5000000000 bytes do not fit 32 bits, so the length has to stay a qint64 all the way. Of
        // 20000 MB it is 25 percent, hence 5 bars.
        QTest::newRow("a 5 GB file") << qint64(5000000000) << 20000 << QStringLiteral("バッファ中  25% |||||")
                                     << false;
        // Size 0 is treated as 1 MB, which also avoids a division by zero. With 1000001 bytes the
        // 1 MB buffer is exceeded by one byte, so it counts as filled.
        QTest::newRow("buffer size 0 counts as 1") << qint64(1000001) << 0
                                                   << QStringLiteral("バッファ中 100% ") + bars20 << true;
    }
    void bufferingText() {
        QFETCH(qint64, length);
        QFETCH(int, bufferMB);
        QFETCH(QString, text);
        QFETCH(bool, filled);
        QCOMPARE(progresstext::Buffering(progresstext::Percent(length, bufferMB)), text);
        QCOMPARE(progresstext::BufferFilled(length, bufferMB), filled);
    }

    // One, two and three digits must give texts of equal length, as the number is padded to three
    // columns. The gap after the percent sign is a full-width space (U+3000), not an ASCII blank.
    void randomText_data() {
        QTest::addColumn<qint64>("percent");
        QTest::addColumn<QString>("text");
        QTest::newRow("0") << qint64(0) << QStringLiteral("ランダム再生中   0%　選曲してください");
        QTest::newRow("9") << qint64(9) << QStringLiteral("ランダム再生中   9%　選曲してください");
        QTest::newRow("10") << qint64(10) << QStringLiteral("ランダム再生中  10%　選曲してください");
        QTest::newRow("42") << qint64(42) << QStringLiteral("ランダム再生中  42%　選曲してください");
        QTest::newRow("99") << qint64(99) << QStringLiteral("ランダム再生中  99%　選曲してください");
        QTest::newRow("100") << qint64(100) << QStringLiteral("ランダム再生中 100%　選曲してください");
    }
    void randomText() {
        QFETCH(qint64, percent);
        QFETCH(QString, text);
        QCOMPARE(progresstext::Random(percent), text);
    }

    // The link is taken as it stands in the page's HTML, so its &amp; must become a plain & before
    // the URL is used. The folder name is put between the base address, which already ends in a
    // slash, and the link.
    void requestUrl() {
        QCOMPARE(songnames::RequestUrl(QStringLiteral("http://127.0.0.1:8931/"), QStringLiteral("free"),
                                       QStringLiteral("streaming.php?code=1234&amp;type=B0001")),
                 QStringLiteral("http://127.0.0.1:8931/free/streaming.php?code=1234&type=B0001"));
    }

    // The name is always "code=", the encoded code, "type=", the encoded variant and ".wmv",
    // whatever the order of the parameters in the link. In the two values, letters, digits, '-'
    // and '.' stay, while the other characters in these rows become %XX for each UTF-8 byte.
    void downloadName_data() {
        QTest::addColumn<QString>("link");
        QTest::addColumn<QString>("name");
        QTest::newRow("plain") << QStringLiteral("streaming.php?code=1234&amp;type=B0001")
                               << QStringLiteral("code=1234type=B0001.wmv");
        QTest::newRow("type first") << QStringLiteral("streaming.php?type=B0302&amp;code=100001")
                                    << QStringLiteral("code=100001type=B0302.wmv");
        QTest::newRow("more parameters") << QStringLiteral("streaming.php?code=77&amp;type=B0100&amp;x=1")
                                         << QStringLiteral("code=77type=B0100.wmv");
        QTest::newRow("letters, '-', '.' kept, '=' encoded") << QStringLiteral("streaming.php?code=Ab-1.x=2&amp;type=B0000")
                                                           << QStringLiteral("code=Ab-1.x%3D2type=B0000.wmv");
        // The '=' inside a value must be encoded, because the bare "type=" in the finished name
        // marks where the code ends and the variant starts.
        QTest::newRow("'type=' inside the code") << QStringLiteral("streaming.php?code=5type=&amp;type=B0001")
                                                 << QStringLiteral("code=5type%3Dtype=B0001.wmv");
        QTest::newRow("'type=' inside the variant") << QStringLiteral("streaming.php?code=5&amp;type=type=")
                                                    << QStringLiteral("code=5type=type%3D.wmv");
        // A key has to match from its start: xcode and subtype end in the wanted words, but their
        // values 9 and B0101 must not be picked up.
        QTest::newRow("keys read whole")
            << QStringLiteral("streaming.php?xcode=9&amp;subtype=B0101&amp;code=1&amp;type=B0000")
            << QStringLiteral("code=1type=B0000.wmv");
        QTest::newRow("the first of two codes") << QStringLiteral("streaming.php?code=1&amp;code=2&amp;type=B0000")
                                                << QStringLiteral("code=1type=B0000.wmv");
        // A missing parameter is no error. Its value is left empty and the fixed parts of the name
        // remain.
        QTest::newRow("no code") << QStringLiteral("streaming.php?type=B0000")
                                 << QStringLiteral("code=type=B0000.wmv");
        QTest::newRow("nothing") << QString() << QStringLiteral("code=type=.wmv");
        QTest::newRow("slash and dots") << QStringLiteral("streaming.php?code=../../etc/x&amp;type=B0000")
                                        << QStringLiteral("code=..%2F..%2Fetc%2Fxtype=B0000.wmv");
        // The underscore is encoded because UniqueFileName puts one before the play number. A bare
        // one in the code could be mistaken for that separator when CacheFileName strips the
        // number.
        QTest::newRow("underscore encoded") << QStringLiteral("streaming.php?code=12_3&amp;type=B0000")
                                            << QStringLiteral("code=12%5F3type=B0000.wmv");
        // A value that already holds %2F is not decoded first; its percent sign is encoded to %25.
        // So the codes a%2Fb and a/b end up as different names, a%252Fb and a%2Fb.
        QTest::newRow("percent encoded again") << QStringLiteral("streaming.php?code=a%2Fb&amp;type=B0000")
                                               << QStringLiteral("code=a%252Fbtype=B0000.wmv");
        QTest::newRow("kana") << QStringLiteral("streaming.php?code=あ&amp;type=B0000")
                              << QStringLiteral("code=%E3%81%82type=B0000.wmv");
    }
    void downloadName() {
        QFETCH(QString, link);
        QFETCH(QString, name);
        // Goes through RequestUrl because DownloadFileName expects plain & separators, while the
        // links in the table still carry &amp;.
        const QString url = songnames::RequestUrl(QStringLiteral("http://h/"), QStringLiteral("free"), link);
        QCOMPARE(songnames::DownloadFileName(url), name);
    }

    void uniqueAndCacheNames_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("playIndex");
        QTest::addColumn<QString>("unique");
        QTest::addColumn<QString>("cache");
        QTest::newRow("second start of a song")
            << QStringLiteral("code=1234type=B0001.wmv") << 7 << QStringLiteral("code=1234type=B0001_7.wmv")
            << QStringLiteral("code=1234type=B0001.wmv");
        // The number in the unique name is the full play index. It does not wrap to 1 after 5000
        // as PlaySlot does, so start 5001 does not reuse the name of start 1.
        QTest::newRow("past 5000 starts") << QStringLiteral("code=9type=B0000.wmv") << 5001
                                         << QStringLiteral("code=9type=B0000_5001.wmv")
                                         << QStringLiteral("code=9type=B0000.wmv");
        QTest::newRow("an underscore in the code")
            << songnames::DownloadFileName(QStringLiteral("x?code=1_2&type=B0000")) << 3
            << QStringLiteral("code=1%5F2type=B0000_3.wmv") << QStringLiteral("code=1%5F2type=B0000.wmv");
    }
    void uniqueAndCacheNames() {
        QFETCH(QString, name);
        QFETCH(int, playIndex);
        QFETCH(QString, unique);
        QFETCH(QString, cache);
        QCOMPARE(songnames::UniqueFileName(name, playIndex), unique);
        // CacheFileName undoes UniqueFileName by dropping the _N before .wmv. Given a name without
        // a number it must change nothing, so it can be applied to either form.
        QCOMPARE(songnames::CacheFileName(unique), cache);
        QCOMPARE(songnames::CacheFileName(name), name);
    }

    // Whatever the link holds, the download name, its unique form and its
    // cache name are plain files directly inside the save folder.
    void hostileCodesStayInside_data() {
        QTest::addColumn<QString>("code");
        QTest::newRow("parent") << QStringLiteral("..");
        QTest::newRow("parents and slashes") << QStringLiteral("../../../../tmp/evil");
        QTest::newRow("absolute") << QStringLiteral("/etc/passwd");
        QTest::newRow("backslashes") << QStringLiteral("..\\..\\x");
        QTest::newRow("NUL") << QStringLiteral("a") + QChar(0) + QStringLiteral("/b");
        QTest::newRow("hidden") << QStringLiteral(".hidden");
        QTest::newRow("newline and tab") << QStringLiteral("a\nb\tc");
        QTest::newRow("blanks") << QStringLiteral("   ");
        QTest::newRow("shell words") << QStringLiteral("$(rm -rf ~);`x`|y>z");
        QTest::newRow("percent slash") << QStringLiteral("%2F..%2F");
        QTest::newRow("very long") << QString(1000, QLatin1Char('9'));
        // U+65E5 takes three UTF-8 bytes and each becomes three characters such as %E6, so 300 of
        // them would grow to 2700 characters. The length limit has to hold after encoding, not
        // only for the raw code.
        QTest::newRow("long, wide characters") << QString(300, QChar(0x65E5));
        QTest::newRow("long with slashes") << QStringLiteral("../").repeated(200);
    }
    void hostileCodesStayInside() {
        QFETCH(QString, code);
        QTemporaryDir save;
        QVERIFY(save.isValid());
        // The canonical form resolves symbolic links in the temporary path. Without it the
        // comparison with canonicalPath() below could fail although the file lies in the right
        // folder.
        const QString folder = QFileInfo(save.path()).canonicalFilePath();
        // The same code fills both values, so the variant is tested as hard as the code and the
        // length limit has to cover the two together.
        const QString url = QStringLiteral("http://h/free/streaming.php?code=") + code + QStringLiteral("&type=") +
                            code;
        const QString name = songnames::DownloadFileName(url);
        // The number 32767 adds six characters, "_32767", so a long name must leave room for it.
        // The third candidate takes the way back from a numbered name to the cache name.
        for (const QString& candidate :
             {name, songnames::UniqueFileName(name, 32767), songnames::CacheFileName(songnames::UniqueFileName(name, 2))}) {
            QVERIFY2(!candidate.contains(QLatin1Char('/')) && !candidate.contains(QChar(0)) &&
                         !candidate.contains(QLatin1Char('\\')),
                     qPrintable(candidate));
            QVERIFY(!candidate.startsWith(QLatin1Char('.')));
            QVERIFY(candidate.endsWith(QLatin1String(".wmv")));
            // Common file systems limit a file name to 255 bytes, so the UTF-8 size counts here
            // and not the number of characters.
            QVERIFY2(candidate.toUtf8().size() <= 255, qPrintable(candidate));
            // A real file made under that name lands in the folder itself.
            QFile file(folder + QLatin1Char('/') + candidate);
            QVERIFY2(file.open(QIODevice::WriteOnly), qPrintable(candidate));
            file.close();
            QCOMPARE(QFileInfo(file.fileName()).canonicalPath(), folder);
            QVERIFY(QDir(folder).entryList(QDir::Files).contains(candidate));
            // Each candidate starts from an empty folder. The cache name can equal the first
            // candidate, and a file left over from that one would make the listing check pass
            // without proof.
            QVERIFY(file.remove());
        }
    }

    // Two links name the same file exactly when they name the same (code, variant).
    void namesOneToOne_data() {
        QTest::addColumn<QString>("first");
        QTest::addColumn<QString>("second");
        QTest::addColumn<bool>("same");
        QTest::newRow("'type=' in the code, 'type=' as the variant")
            << QStringLiteral("streaming.php?code=5type=&amp;type=B0001")
            << QStringLiteral("streaming.php?code=5&amp;type=type=") << false;
        // Without encoding, both links would give code=5type=type=B0001.wmv. With it the first
        // gives code=5type%3Dtype=B0001.wmv and the second code=5type=type%3DB0001.wmv.
        QTest::newRow("'type=' moved between code and variant")
            << QStringLiteral("streaming.php?code=5type=&amp;type=B0001")
            << QStringLiteral("streaming.php?code=5&amp;type=type=B0001") << false;
        QTest::newRow("'=' moved across") << QStringLiteral("streaming.php?code=a=&amp;type=b")
                                          << QStringLiteral("streaming.php?code=a&amp;type==b") << false;
        QTest::newRow("parameters in another order") << QStringLiteral("streaming.php?code=1&amp;type=B0000")
                                                     << QStringLiteral("streaming.php?type=B0000&amp;code=1") << true;
        QTest::newRow("another parameter") << QStringLiteral("streaming.php?code=1&amp;type=B0000")
                                           << QStringLiteral("streaming.php?code=1&amp;type=B0000&amp;x=2") << true;
    }
    void namesOneToOne() {
        QFETCH(QString, first);
        QFETCH(QString, second);
        QFETCH(bool, same);
        auto name = [](const QString& link) {
            return songnames::DownloadFileName(songnames::RequestUrl(QStringLiteral("http://h/"), QStringLiteral("free"), link));
        };
        QCOMPARE(name(first) == name(second), same);
    }

    // The codes come in pairs that a careless encoding would merge: a slash and its encoded form,
    // an underscore and its encoded form, and two long codes that differ only in character 401.
    // Cutting long names at a fixed length would make the last two equal.
    void distinctCodesGiveDistinctNames() {
        const QStringList codes = {QStringLiteral("a/b"), QStringLiteral("a%2Fb"), QStringLiteral("a_b"),
                                   QStringLiteral("a%5Fb"), QString(400, QLatin1Char('1')),
                                   QString(400, QLatin1Char('1')) + QLatin1Char('2')};
        QSet<QString> names;
        for (const QString& code : codes)
            names.insert(songnames::DownloadFileName(QStringLiteral("x?code=") + code + QStringLiteral("&type=B0000")));
        QCOMPARE(names.size(), codes.size());
    }

    // The slots run from 1 to 5000 and are reused in a circle: 5001 lands on 1 again and 10000 on
    // 5000. Index 0 means that nothing has been started and maps to 0, which is not a slot.
    void playSlot_data() {
        QTest::addColumn<int>("playIndex");
        QTest::addColumn<int>("slot");
        QTest::newRow("none yet") << 0 << 0;
        QTest::newRow("first") << 1 << 1;
        QTest::newRow("last slot") << 5000 << 5000;
        QTest::newRow("past the slots") << 5001 << 1;
        QTest::newRow("twice round") << 10000 << 5000;
    }
    void playSlot() {
        QFETCH(int, playIndex);
        QFETCH(int, slot);
        QCOMPARE(songnames::PlaySlot(playIndex), slot);
    }

    // A gapAt of -1 means that no entry is cleared. Only the unbroken run from entry 1 counts, and
    // at most 100 entries of it: with 10 filled and entry 4 empty the size is 3, although 5 to 10
    // still hold links.
    void poolSize_data() {
        QTest::addColumn<int>("filled");
        QTest::addColumn<int>("gapAt");
        QTest::addColumn<int>("size");
        QTest::newRow("empty") << 0 << -1 << 0;
        QTest::newRow("3") << 3 << -1 << 3;
        QTest::newRow("120: the first 100") << 120 << -1 << 100;
        QTest::newRow("up to the first empty entry") << 10 << 4 << 3;
    }
    void poolSize() {
        QFETCH(int, filled);
        QFETCH(int, gapAt);
        QFETCH(int, size);
        // Entry 0 is left empty on purpose, since the pool is counted from 1; 121 elements give
        // room for the entries 1 to 120.
        QVector<QString> pool(121);
        for (int i = 1; i <= filled; ++i) pool[i] = QStringLiteral("streaming.php?code=%1&type=B0000").arg(i);
        if (gapAt > 0) pool[gapAt].clear();
        QCOMPARE(ranking::PoolSize(pool), size);
    }

    // The index is the whole part of r * n, plus 1, and never above n. nextafter gives the closest
    // double below a limit, so the rows test both sides of each step: with n = 3, r = 1/3 gives 2,
    // and the double just below it still gives 1.
    void drawIndex_data() {
        QTest::addColumn<int>("n");
        QTest::addColumn<double>("r");
        QTest::addColumn<int>("index");
        const double belowOne = std::nextafter(1.0, 0.0);
        QTest::newRow("n 3, r 0") << 3 << 0.0 << 1;
        QTest::newRow("n 3, r just below 1/3") << 3 << std::nextafter(1.0 / 3.0, 0.0) << 1;
        QTest::newRow("n 3, r 1/3") << 3 << 1.0 / 3.0 << 2;
        QTest::newRow("n 3, r just below 1") << 3 << belowOne << 3;
        QTest::newRow("n 100, r 0") << 100 << 0.0 << 1;
        QTest::newRow("n 100, r just below 1") << 100 << belowOne << 100;
        QTest::newRow("n 1") << 1 << belowOne << 1;
        // An empty pool still yields index 1, which names no filled entry. The result alone can't
        // show that there was nothing to draw, so the pool size has to be looked at first.
        QTest::newRow("empty pool") << 0 << 0.5 << 1;
        // Taken literally, 7 * 1.0 plus 1 would be 8, one past the pool; the upper limit brings it
        // back to 7.
        QTest::newRow("r 1 is held below n") << 7 << 1.0 << 7;
    }
    void drawIndex() {
        QFETCH(int, n);
        QFETCH(double, r);
        QFETCH(int, index);
        QCOMPARE(ranking::DrawIndex(n, r), index);
    }

    void drawIsEven() {
        // Equal slices of r give each entry the same share.
        int counts[5] = {};
        // i / 4000.0 runs evenly from 0 to just below 1, so the values 0 to 999 of i must draw
        // entry 1, 1000 to 1999 entry 2, and so on. The array has five elements so that a wrong
        // draw of 0 is counted and not lost.
        for (int i = 0; i < 4000; ++i) ++counts[ranking::DrawIndex(4, i / 4000.0)];
        QCOMPARE(counts[0], 0);
        for (int index = 1; index <= 4; ++index) QCOMPARE(counts[index], 1000);
    }

    // The player's scale is (volume - 100) * 100: 0 is full volume and -10000 is silence. For
    // example, 65 gives -35 * 100 = -3500. Whole volumes must survive the way there and back
    // unchanged.
    void volumeScale_data() {
        QTest::addColumn<int>("volume");
        QTest::addColumn<int>("scaled");
        QTest::newRow("100") << 100 << 0;
        QTest::newRow("90") << 90 << -1000;
        QTest::newRow("65") << 65 << -3500;
        QTest::newRow("0") << 0 << -10000;
    }
    void volumeScale() {
        QFETCH(int, volume);
        QFETCH(int, scaled);
        QCOMPARE(volume::Scaled(volume), scaled);
        QCOMPARE(volume::FromPlayer(scaled), volume);
    }

    // Player values between two whole volumes are rounded, with halves going to the even number.
    // -950 means 90.5 and gives 90, -850 means 91.5 and gives 92, and -949 means 90.51, which is
    // no half and gives 91.
    void volumeFromPlayer_data() {
        QTest::addColumn<int>("player");
        QTest::addColumn<int>("volume");
        QTest::newRow("-950: 90.5 to even 90") << -950 << 90;
        QTest::newRow("-850: 91.5 to even 92") << -850 << 92;
        QTest::newRow("-949") << -949 << 91;
        QTest::newRow("muted") << -10000 << 0;
    }
    void volumeFromPlayer() {
        QFETCH(int, player);
        QFETCH(int, volume);
        QCOMPARE(volume::FromPlayer(player), volume);
    }

    // A stored text counts only if all of it, apart from blanks around it, is a whole number from
    // 0 to 100. Anything else gives the fallback, here 65. Values outside the range are not pulled
    // to the nearest limit: 150 gives 65, not 100.
    void volumeFromSetting_data() {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<int>("volume");
        QTest::newRow("70") << QStringLiteral("70") << 70;
        QTest::newRow("blanks") << QStringLiteral(" 0 ") << 0;
        QTest::newRow("100") << QStringLiteral("100") << 100;
        QTest::newRow("empty") << QString() << 65;
        QTest::newRow("words") << QStringLiteral("loud") << 65;
        QTest::newRow("number and words") << QStringLiteral("50dB") << 65;
        QTest::newRow("fraction") << QStringLiteral("50.5") << 65;
        QTest::newRow("above 100") << QStringLiteral("150") << 65;
        QTest::newRow("below 0") << QStringLiteral("-1") << 65;
    }
    void volumeFromSetting() {
        QFETCH(QString, stored);
        QFETCH(int, volume);
        QCOMPARE(volume::FromSetting(stored, 65), volume);
    }
};

// Runs with a QCoreApplication only, so no display is needed; a test that creates widgets can't be
// added under this main.
QTEST_GUILESS_MAIN(TestPlaybackLogic)
#include "tst_playback_logic.moc"
