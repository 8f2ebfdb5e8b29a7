// The settings file: its place, the profile rules of reading and writing it,
// and what happens to it when it is missing, damaged or out of reach.
#include "core/modAppDataPath.h"
#include "core/modIniEdit.h"
#include "platform/Cp932.h"
#include "support/TestEnv.h"

#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QtTest>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// A file that is missing or cannot be opened gives the same empty result as an empty file, so a
// comparison with expected contents fails in both cases.
QByteArray readAll(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Writes the bytes as given, without text mode, so CR LF and LF stay as the test wrote them. The
// folder is made first, since a new environment has no settings folder. A failed check here
// returns only from this helper: the test is marked as failed but runs on.
void writeFile(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(file.write(bytes), bytes.size());
}

// Hidden lets a forgotten temporary file with a leading dot show up, and System is needed for the
// pipe in notARegularFile, which a plain listing leaves out.
QStringList folderEntries(const QString& path) {
    return QDir(path).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
}

// Permission bits do not stop root, so the tests that rely on them ask here first and skip.
bool runningAsRoot() {
    return ::geteuid() == 0;
}

}  // namespace

// Drives ReadIni and WriteIni against real files. A test creates a TestEnv, which supplies the
// paths, then puts bytes in place with writeFile or stores a key with WriteIni. Results are
// checked in two ways: through ReadIni, which shows what the program would see, and through
// readAll, which shows the exact bytes, including blanks and line ends that ReadIni hides. The
// place of the file follows from XDG_DATA_HOME and HOME, so several tests change these after
// creating the TestEnv.
class TestSettings : public QObject {
    Q_OBJECT

private slots:
    void appDataPath_data();
    void appDataPath();
    void pathFormedAtEveryCall();
    void missingFile();
    void roundTrip_data();
    void roundTrip();
    void valueCut_data();
    void valueCut();
    void handWrittenFile_data();
    void handWrittenFile();
    void editKeepsTheRest_data();
    void editKeepsTheRest();
    void namesThatCannotBeStored_data();
    void namesThatCannotBeStored();
    void binaryFile();
    void notARegularFile();
    void unreadableFile();
    void writeProtectedFile();
    void replacedAtomically();
    void hugeFileAndValue();
};

void TestSettings::appDataPath_data() {
    QTest::addColumn<QByteArray>("dataHome");  // "-" leaves the variable unset
    QTest::addColumn<QByteArray>("home");
    QTest::addColumn<QString>("expected");
    QTest::newRow("data home") << QByteArray("/x/data") << QByteArray("/h") << QStringLiteral("/x/data");
    QTest::newRow("trailing slash dropped") << QByteArray("/x/data//") << QByteArray("/h") << QStringLiteral("/x/data");
    // The XDG rules allow only absolute paths here, so a relative one is passed over and HOME is
    // used.
    QTest::newRow("relative data home ignored") << QByteArray("rel/data") << QByteArray("/h")
                                                << QStringLiteral("/h/.local/share");
    // A variable that is set but empty counts as unset, and the slash at the end of HOME does not
    // lead to a double one.
    QTest::newRow("empty data home") << QByteArray("") << QByteArray("/h/") << QStringLiteral("/h/.local/share");
    QTest::newRow("unset data home") << QByteArray("-") << QByteArray("/h") << QStringLiteral("/h/.local/share");
    // Dropping the trailing slash leaves nothing of the root path, and the result must still begin
    // with exactly one slash.
    QTest::newRow("root as home") << QByteArray("-") << QByteArray("/") << QStringLiteral("/.local/share");
    QTest::newRow("nothing known") << QByteArray("-") << QByteArray("-") << QString();
    // A relative HOME is no better than none: the result is empty, not a path below the working
    // directory.
    QTest::newRow("relative home") << QByteArray("-") << QByteArray("h") << QString();
}

void TestSettings::appDataPath() {
    QFETCH(QByteArray, dataHome);
    QFETCH(QByteArray, home);
    QFETCH(QString, expected);
    TestEnv env;
    // Removing a variable and setting it to empty text are different states, and the table has a
    // row for each, hence the dash as a mark.
    if (dataHome == "-") qunsetenv("XDG_DATA_HOME"); else qputenv("XDG_DATA_HOME", dataHome);
    if (home == "-") qunsetenv("HOME"); else qputenv("HOME", home);
    QCOMPARE(modAppDataPath::GetLocalAppDataPath(), expected);
    // With an empty expected path this is /Velmora_player, directly below the root.
    QCOMPARE(AppDataFolder(), expected + QStringLiteral("/Velmora_player"));
    // With no folder known, the file moves to the root; reading it is harmless.
    if (expected.isEmpty()) QCOMPARE(ReadIni(QStringLiteral("Play"), QStringLiteral("Volume")), QString());
}

void TestSettings::pathFormedAtEveryCall() {
    TestEnv env;
    WriteIni(QStringLiteral("Play"), QStringLiteral("Volume"), QStringLiteral("40"));
    QCOMPARE(ReadIni(QStringLiteral("Play"), QStringLiteral("Volume")), QStringLiteral("40"));
    const QString other = env.root() + QStringLiteral("/other");
    qputenv("XDG_DATA_HOME", QFile::encodeName(other));
    // The new place has no file yet, so the value is gone at once: neither the path nor the
    // contents may be remembered from the calls before.
    QCOMPARE(ReadIni(QStringLiteral("Play"), QStringLiteral("Volume")), QString());
    WriteIni(QStringLiteral("Play"), QStringLiteral("Volume"), QStringLiteral("50"));
    QCOMPARE(readAll(other + QStringLiteral("/Velmora_player/setting.ini")), QByteArray("[Play]\r\nVolume=50\r\n"));
    // The first file keeps 40, which shows that the second write neither moved nor changed it.
    QCOMPARE(readAll(env.settingsFile()), QByteArray("[Play]\r\nVolume=40\r\n"));
}

void TestSettings::missingFile() {
    TestEnv env;
    const QList<QPair<QString, QString>> keys = {
        {"bitrate", "priority"}, {"Download", "Location"},  {"Download", "Buffer"}, {"Download", "UseCache"},
        {"Play", "Volume"},      {"Randomplay", "Active"}, {"Randomplay", "Volume"}, {"Payment", "Member"}};
    // A missing file is not an error for the reader; each key simply comes back empty.
    for (const auto& [section, key] : keys) QCOMPARE(ReadIni(section, key), QString());
    QVERIFY2(!QFileInfo::exists(env.appDataFolder()), "reading must not create anything");

    WriteIni(QStringLiteral("bitrate"), QStringLiteral("priority"), QStringLiteral("1"));
    QVERIFY(QFileInfo(env.appDataFolder()).isDir());
    // The first write makes the folder and the file, with CR LF line ends and no blank line before
    // the first section.
    QCOMPARE(readAll(env.settingsFile()), QByteArray("[bitrate]\r\npriority=1\r\n"));
    QCOMPARE(ReadIni(QStringLiteral("bitrate"), QStringLiteral("priority")), QStringLiteral("1"));
    // A file that exists but lacks the section reads just like a missing file.
    QCOMPARE(ReadIni(QStringLiteral("Download"), QStringLiteral("Location")), QString());

    // A data folder that does not exist yet is made with the settings folder.
    qputenv("XDG_DATA_HOME", QFile::encodeName(env.root() + QStringLiteral("/new/data")));
    // Two levels, new and data, are missing above the settings folder, so the whole chain has to
    // be created.
    QVERIFY(WriteIni(QStringLiteral("Play"), QStringLiteral("Volume"), QStringLiteral("90")));
    QCOMPARE(ReadIni(QStringLiteral("Play"), QStringLiteral("Volume")), QStringLiteral("90"));

    // A data folder where no folder can be made (not even by root): the write says so.
    qputenv("XDG_DATA_HOME", "/proc/velmora-data");
    QVERIFY(!WriteIni(QStringLiteral("Play"), QStringLiteral("Volume"), QStringLiteral("90")));
    QCOMPARE(ReadIni(QStringLiteral("Play"), QStringLiteral("Volume")), QString());
}

void TestSettings::roundTrip_data() {
    QTest::addColumn<QString>("section");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("expected");
    // The typed parameters turn the plain literals into QString, which is the type of all four
    // columns.
    auto row = [](const char* name, const QString& s, const QString& k, const QString& v, const QString& e) {
        QTest::newRow(name) << s << k << v << e;
    };
    row("number", "Play", "Volume", "90", "90");
    row("japanese folder", "Download", "Location", "/home/user/カラオケ/表示", "/home/user/カラオケ/表示");
    // Half-width kana are single bytes in CP932 and must come back as they were, not widened: a
    // folder path has to match exactly.
    row("half-width katakana", "Download", "Location", "/mnt/ｶﾗｵｹ", "/mnt/ｶﾗｵｹ");
    row("japanese names", "設定", "保存先", "値", "値");
    row("empty value", "Payment", "Member", "", "");
    row("equals sign in value", "Payment", "Member", "a=b=c", "a=b=c");
    // The blanks are lost in reading. The file itself keeps them, as a row of editKeepsTheRest
    // shows.
    row("blanks trimmed", "Payment", "Member", "  free\t ", "free");
    // Two quotes stand at each end and one is taken from each, so a value keeps inner quotes of
    // its own.
    row("one pair of quotes dropped", "Payment", "Member", "\"\"free\"\"", "\"free\"");
    row("lone quote kept", "Payment", "Member", "\"free", "\"free");
    // CP932 has no euro sign, so a question mark is stored and the original character cannot be
    // recovered.
    row("no code page form", "Payment", "Member", "a€b", "a?b");
    // Brackets are allowed inside a section name, while a key that looks like a section is refused
    // in namesThatCannotBeStored.
    row("bracket in section name", "a]b[c", "k", "v", "v");
    row("names trimmed", "  Play ", " Volume\t", "70", "70");
    // A line break would start a line of its own: the value ends there.
    row("value with CR LF", "Play", "Volume", "1\r\n[Payment]\r\nMember=yahoo", "1");
    row("value with LF", "Play", "Volume", "2\nMember=yahoo", "2");
    row("value with CR", "Play", "Volume", "3\r[Payment]", "3");
    // Joined from pieces, because a plain literal would end at the NUL and never bring it into the
    // value.
    row("value with NUL", "Play", "Volume", QString("4") + QChar(0) + "5", "4");
}

void TestSettings::roundTrip() {
    QFETCH(QString, section);
    QFETCH(QString, key);
    QFETCH(QString, value);
    QFETCH(QString, expected);
    TestEnv env;
    // Another section is stored first, so every row also shows that a write leaves its neighbour
    // alone.
    WriteIni(QStringLiteral("Randomplay"), QStringLiteral("Active"), QStringLiteral("1"));
    QVERIFY(WriteIni(section, key, value));
    QCOMPARE(ReadIni(section, key), expected);
    QCOMPARE(ReadIni(QStringLiteral("Randomplay"), QStringLiteral("Active")), QStringLiteral("1"));
    // Nothing else came into being: two sections, one key each.
    const QByteArray file = readAll(env.settingsFile());
    // The same write again leaves the file as it was, and is stored all the same.
    QVERIFY(WriteIni(section, key, value));
    // Storing a value that is already there reports success without adding a second line for the
    // key.
    QCOMPARE(readAll(env.settingsFile()), file);
    // Two section lines and two key lines make four line ends. A line break that slipped through
    // from a value would raise the count.
    QCOMPARE(file.count('\n'), 4);
    // The rows with line breaks try to bring in a Payment section through the value of another
    // key; Member must then still read as empty.
    QCOMPARE(ReadIni(QStringLiteral("Payment"), QStringLiteral("Member")),
             section == QStringLiteral("Payment") ? expected : QString());
}

// Reading returns at most 1023 bytes, counted in CP932 and not in characters.
void TestSettings::valueCut_data() {
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("expected");
    QTest::newRow("1100 ascii") << QString(1100, u'x') << QString(1023, u'x');
    QTest::newRow("1023 ascii") << QString(1023, u'y') << QString(1023, u'y');
    // 600 kana are 1200 bytes. The 1023rd byte would be the first half of the 512th kana, so that
    // kana is dropped whole and 511 kana, 1022 bytes, remain.
    QTest::newRow("japanese, even start") << QString(600, u'あ') << QString(511, u'あ');
    // The single byte in front shifts the pairs: 1 + 511 * 2 is exactly 1023, so the limit is used
    // up and no character is split.
    QTest::newRow("japanese, odd start") << (QStringLiteral("a") + QString(600, u'あ'))
                                         << (QStringLiteral("a") + QString(511, u'あ'));
    // Cutting first would remove the closing quote and leave the opening one as part of the value,
    // with only 1022 letters after it.
    QTest::newRow("quotes dropped before the cut") << (QStringLiteral("\"") + QString(1100, u'z') + QStringLiteral("\""))
                                                   << QString(1023, u'z');
}

void TestSettings::valueCut() {
    QFETCH(QString, value);
    QFETCH(QString, expected);
    TestEnv env;
    WriteIni(QStringLiteral("Download"), QStringLiteral("Location"), value);
    const QString read = ReadIni(QStringLiteral("Download"), QStringLiteral("Location"));
    QCOMPARE(read, expected);
    // Encoded again for the check, since the size of the QString would count a kana as one.
    QVERIFY(platform::ToCp932(read).size() <= 1023);
    // The whole value is in the file; only reading cuts it.
    QVERIFY(readAll(env.settingsFile()).contains(platform::ToCp932(value)));
}

void TestSettings::handWrittenFile_data() {
    QTest::addColumn<QString>("section");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("expected");
    // The rows look up names in the one file that handWrittenFile builds. Plain literals streamed
    // into a row are stored as QString and so match the columns.
    QTest::newRow("after a byte-order mark, blanks around =") << "bitrate" << "priority" << "2";
    // Section and key are spelled in other cases than in the file, and this part of the file ends
    // its lines with LF alone.
    QTest::newRow("quoted japanese, LF lines") << "download" << "LOCATION" << "/home/u/カラオケ";
    QTest::newRow("section name in blanks, tabs") << "DOWNLOAD" << "buffer" << "3";
    QTest::newRow("line without =") << "Download" << "UseCache" << "";
    // The file has a Member line here, but it starts with a semicolon.
    QTest::newRow("comment is no key") << "Download" << "Member" << "";
    QTest::newRow("empty quotes") << "Play" << "Volume" << "";
    QTest::newRow("only the outer quotes") << "Play" << "Name" << "quoted \" inside";
    QTest::newRow("unbalanced quote kept") << "Play" << "Odd" << "\"only start";
    // Extra stands under the second [Download]. The search ends with the first section of that
    // name, so the key is not found.
    QTest::newRow("first of two sections counts") << "Download" << "Extra" << "";
    QTest::newRow("first of two keys counts") << "Play" << "Twice" << "first";
    // 表 ends in the byte 5C, a backslash in ASCII, which must not be treated as an escape.
    QTest::newRow("second byte is a backslash") << "表" << "キー" << "値";
    // ゾ is 83 5D, and 5D is the closing bracket. A search byte by byte would end the section name
    // in the middle of the character.
    QTest::newRow("second byte is a bracket") << "ゾ" << "k" << "v";
    // The file has the section in full-width capitals and the key in small ｘ, so ignoring case has
    // to reach beyond ASCII.
    QTest::newRow("full-width letters without case") << "ａｂｃ" << "Ｘ" << "1";
    QTest::newRow("last line without line end") << "Last" << "k" << "end";
    // The value ends at the NUL, but the line does not end the file: k on the next line is still
    // found by the row above.
    QTest::newRow("value up to NUL") << "Last" << "nul" << "ab";
    QTest::newRow("missing section") << "Nowhere" << "k" << "";
}

void TestSettings::handWrittenFile() {
    QFETCH(QString, section);
    QFETCH(QString, key);
    QFETCH(QString, expected);
    TestEnv env;
    QByteArray file;
    // The mark stands directly before the bracket; unless it is skipped, the first line does not
    // start with a bracket and the section is lost.
    file += "\xEF\xBB\xBF[bitrate]\r\n";
    file += "priority = 2 \r\n";
    file += "\r\n";
    file += "[ Download ]\n";
    // The path is encoded by hand, because the file holds CP932 bytes and not UTF-8.
    file += "Location=\"" + platform::ToCp932(QStringLiteral("/home/u/カラオケ")) + "\"\n";
    file += "Buffer=\t3\t\n";
    file += "UseCache\n";
    file += ";Member=nifty\n";
    file += "\r\n";
    file += "[Play]\r\n";
    file += "Volume=\"\"\r\n";
    file += "Name=\"quoted \" inside\"\r\n";
    file += "Odd=\"only start\r\n";
    file += "Twice=first\r\nTWICE=second\r\n";
    file += "[Download]\r\n";
    file += "Extra=1\r\n";
    file += platform::ToCp932(QStringLiteral("[表]\r\nキー=値\r\n[ゾ]\r\nk=v\r\n[ＡＢＣ]\r\nｘ=1\r\n"));
    file += "[Last]\r\nnul=ab";
    // Added as a single character, since appending a string literal would stop at the NUL and add
    // nothing.
    file += '\0';
    file += "cd\r\nk=end";
    writeFile(env.settingsFile(), file);
    QCOMPARE(ReadIni(section, key), expected);
}

void TestSettings::editKeepsTheRest_data() {
    QTest::addColumn<QString>("section");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("value");
    QTest::addColumn<QByteArray>("expected");
    // The start of the file is the same in all rows, and no edit may touch it, the comment line
    // included.
    const QByteArray head = "; kept as it is\r\n[A]\r\n";
    QTest::newRow("replace, spelling and blanks kept")
        << "A" << "x" << "9" << head + "x = 9\r\ny=2\r\n\r\n[B]\nz=3\n[C]\r\nw=4";
    QTest::newRow("replace without case") << "a" << "X" << "9" << head + "x = 9\r\ny=2\r\n\r\n[B]\nz=3\n[C]\r\nw=4";
    // An empty value keeps the key with nothing after the equals sign; the line is not removed.
    QTest::newRow("replace with empty") << "A" << "y" << "" << head + "x = 1\r\ny=\r\n\r\n[B]\nz=3\n[C]\r\nw=4";
    QTest::newRow("same value: file untouched") << "A" << "x" << "1" << head + "x = 1\r\ny=2\r\n\r\n[B]\nz=3\n[C]\r\nw=4";
    // The key goes after the last filled line of the section, so the blank line still separates it
    // from the next one.
    QTest::newRow("new key before the blank line")
        << "A" << "n" << "5" << head + "x = 1\r\ny=2\r\nn=5\r\n\r\n[B]\nz=3\n[C]\r\nw=4";
    // The new line gets CR LF even though the lines around it end in LF; those are not converted.
    QTest::newRow("new key in an LF section") << "b" << "n" << "5" << head + "x = 1\r\ny=2\r\n\r\n[B]\nz=3\nn=5\r\n[C]\r\nw=4";
    // The last line has no line end, so one is added first. Otherwise the file would end in
    // w=4n=5.
    QTest::newRow("new key after an unended last line")
        << "C" << "n" << "5" << head + "x = 1\r\ny=2\r\n\r\n[B]\nz=3\n[C]\r\nw=4\r\nn=5\r\n";
    // Replacing changes only the value, so the last line stays without a line end.
    QTest::newRow("replace the unended last line") << "C" << "w" << "8" << head + "x = 1\r\ny=2\r\n\r\n[B]\nz=3\n[C]\r\nw=8";
    QTest::newRow("new section at the end")
        << "D" << "k" << "v" << head + "x = 1\r\ny=2\r\n\r\n[B]\nz=3\n[C]\r\nw=4\r\n[D]\r\nk=v\r\n";
    // The blank after the equals sign is replaced together with the old value. Keeping it too
    // would give two blanks before the 9.
    QTest::newRow("value with blanks of its own replaces the blanks after =")
        << "A" << "x" << " 9 " << head + "x = 9 \r\ny=2\r\n\r\n[B]\nz=3\n[C]\r\nw=4";
    // Only the part before the line break is stored, and the real section B keeps its z=3.
    QTest::newRow("line break cannot add a section")
        << "A" << "x" << "7\r\n[B]\r\nz=0" << head + "x = 7\r\ny=2\r\n\r\n[B]\nz=3\n[C]\r\nw=4";
}

void TestSettings::editKeepsTheRest() {
    QFETCH(QString, section);
    QFETCH(QString, key);
    QFETCH(QString, value);
    QFETCH(QByteArray, expected);
    TestEnv env;
    // Mixes CR LF and LF, has blanks around one equals sign only and does not end its last line,
    // so any tidying of the file would show in the comparison.
    writeFile(env.settingsFile(), "; kept as it is\r\n[A]\r\nx = 1\r\ny=2\r\n\r\n[B]\nz=3\n[C]\r\nw=4");
    WriteIni(section, key, value);
    QCOMPARE(readAll(env.settingsFile()), expected);
}

// Each of these names would come back from the file as something else. A key a=b, for example,
// would be stored as a=b=v and read as key a with the value b=v.
void TestSettings::namesThatCannotBeStored_data() {
    QTest::addColumn<QString>("section");
    QTest::addColumn<QString>("key");
    QTest::newRow("empty section") << "" << "k";
    QTest::newRow("blank section") << "  " << "k";
    QTest::newRow("empty key") << "S" << "";
    QTest::newRow("key with =") << "S" << "a=b";
    QTest::newRow("key like a section") << "S" << "[T]";
    QTest::newRow("key like a comment") << "S" << ";k";
    QTest::newRow("section with LF") << "S\n[T]" << "k";
    QTest::newRow("key with CR") << "S" << "k\rx";
}

void TestSettings::namesThatCannotBeStored() {
    QFETCH(QString, section);
    QFETCH(QString, key);
    TestEnv env;
    QVERIFY(!WriteIni(section, key, QStringLiteral("v")));
    // The names are refused before anything is created, so no empty file stays behind.
    QVERIFY(!QFileInfo::exists(env.settingsFile()));
    // Reading with such a name returns empty text just like a missing key.
    QCOMPARE(ReadIni(section, key), QString());
    // Not even a hand-made line with that name is taken for the key.
    writeFile(env.settingsFile(), "[S]\r\na=b=v\r\n[T]=v\r\n;k=v\r\n");
    QCOMPARE(ReadIni(section, key), QString());
}

void TestSettings::binaryFile() {
    TestEnv env;
    QByteArray garbage(64 * 1024, Qt::Uninitialized);
    // The fixed seed gives the same bytes in every run, so a failure can be repeated.
    QRandomGenerator random(42);
    for (char& c : garbage) c = char(random.bounded(256));
    garbage += "\n[Play]\nVolume=5\x83";  // ends in a cut-off double-byte character
    writeFile(env.settingsFile(), garbage);

    QCOMPARE(ReadIni(QStringLiteral("Payment"), QStringLiteral("Member")), QString());
    // 83 is the first byte of a pair whose second byte never comes. It is decoded as the
    // replacement character, and the 5 before it is kept.
    QCOMPARE(ReadIni(QStringLiteral("Play"), QStringLiteral("Volume")), QStringLiteral("5") + QChar(0xFFFD));
    WriteIni(QStringLiteral("Payment"), QStringLiteral("Member"), QStringLiteral("free"));
    QCOMPARE(ReadIni(QStringLiteral("Payment"), QStringLiteral("Member")), QStringLiteral("free"));
    const QByteArray after = readAll(env.settingsFile());
    // The old bytes stay in front exactly as they were, though most of them are no valid text: a
    // write must not decode and encode the lines it does not change.
    QVERIFY(after.startsWith(garbage));
    // The added part starts with a line end because the garbage does not finish its last line.
    QCOMPARE(after.mid(garbage.size()), QByteArray("\r\n[Payment]\r\nMember=free\r\n"));
}

void TestSettings::notARegularFile() {
    TestEnv env;
    // A folder where the file should be.
    QVERIFY(QDir().mkpath(env.settingsFile()));
    QCOMPARE(ReadIni(QStringLiteral("Play"), QStringLiteral("Volume")), QString());
    QVERIFY(!WriteIni(QStringLiteral("Play"), QStringLiteral("Volume"), QStringLiteral("90")));
    // The folder is still there after the refused write, and the next line shows that no temporary
    // file was left beside it.
    QVERIFY(QFileInfo(env.settingsFile()).isDir());
    QCOMPARE(folderEntries(env.appDataFolder()), QStringList{QStringLiteral("setting.ini")});
    // Clears the name so that the pipe can be made in the same place.
    QVERIFY(QDir(env.settingsFile()).removeRecursively());

    // A pipe must neither block a read nor be replaced by a write.
    QCOMPARE(::mkfifo(QFile::encodeName(env.settingsFile()).constData(), 0600), 0);
    // Opening a pipe for reading normally waits until someone opens it for writing. Nobody does
    // here, so a plain open would hang the test.
    QCOMPARE(ReadIni(QStringLiteral("Play"), QStringLiteral("Volume")), QString());
    QVERIFY(!WriteIni(QStringLiteral("Play"), QStringLiteral("Volume"), QStringLiteral("90")));
    struct stat info {};
    // The rename that ends a write would put a regular file in place of the pipe, so the type is
    // asked from the system afterwards.
    QCOMPARE(::stat(QFile::encodeName(env.settingsFile()).constData(), &info), 0);
    QVERIFY(S_ISFIFO(info.st_mode));
    QCOMPARE(folderEntries(env.appDataFolder()), QStringList{QStringLiteral("setting.ini")});
}

void TestSettings::unreadableFile() {
    if (runningAsRoot()) QSKIP("file permissions do not bind root");
    TestEnv env;
    writeFile(env.settingsFile(), "[Play]\r\nVolume=30\r\n");
    // Empty permissions take away the owner's right to read as well.
    QVERIFY(QFile::setPermissions(env.settingsFile(), QFileDevice::Permissions()));
    // To the reader this looks like a missing file, but the writer has to tell the two apart.
    QCOMPARE(ReadIni(QStringLiteral("Play"), QStringLiteral("Volume")), QString());
    // A write would lose every other key: the file stays as it is.
    QVERIFY(!WriteIni(QStringLiteral("Payment"), QStringLiteral("Member"), QStringLiteral("free")));
    // Reading rights are given back first, as readAll would otherwise return nothing and the
    // comparison would fail.
    QVERIFY(QFile::setPermissions(env.settingsFile(), QFileDevice::ReadOwner | QFileDevice::WriteOwner));
    QCOMPARE(readAll(env.settingsFile()), QByteArray("[Play]\r\nVolume=30\r\n"));
}

void TestSettings::writeProtectedFile() {
    if (runningAsRoot()) QSKIP("file permissions do not bind root");
    TestEnv env;
    writeFile(env.settingsFile(), "[Play]\r\nVolume=30\r\n");
    QVERIFY(QFile::setPermissions(env.settingsFile(), QFileDevice::ReadOwner));
    // Replacing a file by rename needs rights on the folder, not on the file, so the system alone
    // would let this write through. The refusal has to come from a check of the file's own rights.
    QVERIFY(!WriteIni(QStringLiteral("Play"), QStringLiteral("Volume"), QStringLiteral("40")));
    QCOMPARE(ReadIni(QStringLiteral("Play"), QStringLiteral("Volume")), QStringLiteral("30"));
    // A folder that cannot take the temporary file: the old file stays whole.
    QVERIFY(QFile::setPermissions(env.settingsFile(), QFileDevice::ReadOwner | QFileDevice::WriteOwner));
    // Reading and entering the folder still work, but no new file can be created in it.
    QVERIFY(QFile::setPermissions(env.appDataFolder(), QFileDevice::ReadOwner | QFileDevice::ExeOwner));
    QVERIFY(!WriteIni(QStringLiteral("Play"), QStringLiteral("Volume"), QStringLiteral("40")));
    // Given back before the checks below, so that the folder can also be cleared again.
    QVERIFY(QFile::setPermissions(env.appDataFolder(),
                                  QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner));
    QCOMPARE(readAll(env.settingsFile()), QByteArray("[Play]\r\nVolume=30\r\n"));
    QCOMPARE(folderEntries(env.appDataFolder()), QStringList{QStringLiteral("setting.ini")});
}

void TestSettings::replacedAtomically() {
    TestEnv env;
    const QByteArray before = "[Play]\r\nVolume=30\r\n[Payment]\r\nMember=free\r\n";
    writeFile(env.settingsFile(), before);
    // Sets rights that are narrower than the usual default, so the check further down can tell
    // kept rights from those of a newly made file.
    QVERIFY(QFile::setPermissions(env.settingsFile(), QFileDevice::ReadOwner | QFileDevice::WriteOwner));
    struct stat old {};
    QCOMPARE(::stat(QFile::encodeName(env.settingsFile()).constData(), &old), 0);
    QFile reader(env.settingsFile());
    // Opened before the write, so this handle stays tied to the old file whatever then happens to
    // the name.
    QVERIFY(reader.open(QIODevice::ReadOnly));

    WriteIni(QStringLiteral("Play"), QStringLiteral("Volume"), QStringLiteral("55"));

    // The old file was never opened for writing: a reader that had it open
    // still sees it whole, and the new contents came in under a new inode.
    QCOMPARE(reader.readAll(), before);
    struct stat now {};
    QCOMPARE(::stat(QFile::encodeName(env.settingsFile()).constData(), &now), 0);
    // The open reader keeps the old inode in use, so its number cannot be given to the new file
    // and the comparison is reliable.
    QVERIFY(now.st_ino != old.st_ino);
    QCOMPARE(now.st_mode & 0777, mode_t(0600));  // the file's rights are kept
    QCOMPARE(readAll(env.settingsFile()), QByteArray("[Play]\r\nVolume=55\r\n[Payment]\r\nMember=free\r\n"));
    // The temporary file is gone.
    QCOMPARE(folderEntries(env.appDataFolder()), QStringList{QStringLiteral("setting.ini")});

    // A settings file that is a link stays a link to the replaced file.
    const QString real = env.root() + QStringLiteral("/real.ini");
    // The real file moves out of the settings folder and a link takes its place.
    QVERIFY(QFile::rename(env.settingsFile(), real));
    QVERIFY(QFile::link(real, env.settingsFile()));
    WriteIni(QStringLiteral("Play"), QStringLiteral("Volume"), QStringLiteral("66"));
    // A rename onto the link's own name would have replaced the link with a regular file and left
    // the real one at 55.
    QVERIFY(QFileInfo(env.settingsFile()).isSymLink());
    QCOMPARE(ReadIni(QStringLiteral("Play"), QStringLiteral("Volume")), QStringLiteral("66"));
    // Read through its own path, not through the link, to show that the new value reached the
    // target.
    QCOMPARE(readAll(real), QByteArray("[Play]\r\nVolume=66\r\n[Payment]\r\nMember=free\r\n"));
}

void TestSettings::hugeFileAndValue() {
    TestEnv env;
    // A 5 MB value among ordinary keys.
    const QByteArray big(5 * 1000 * 1000, 'a');
    writeFile(env.settingsFile(), "[Play]\r\nBig=" + big + "\r\nVolume=5\r\n");
    // The cut at 1023 bytes holds for a value of any length.
    QCOMPARE(ReadIni(QStringLiteral("Play"), QStringLiteral("Big")), QString(1023, u'a'));
    // The edited key stands after the big value, so the writer has to copy the five million bytes
    // in full and not the shortened form that ReadIni returns.
    WriteIni(QStringLiteral("Play"), QStringLiteral("Volume"), QStringLiteral("6"));
    QCOMPARE(ReadIni(QStringLiteral("Play"), QStringLiteral("Volume")), QStringLiteral("6"));
    QCOMPARE(readAll(env.settingsFile()), "[Play]\r\nBig=" + big + "\r\nVolume=6\r\n");

    // A file too big to be a settings file is read as far as it goes, and a
    // write leaves it alone rather than cut it.
    QByteArray huge = "[Play]\r\nVolume=7\r\n[Filler]\r\n";
    const QByteArray line = "filler=0123456789012345678901234567890123456789\r\n";
    while (huge.size() < 17 * 1024 * 1024) huge += line;
    writeFile(env.settingsFile(), huge);
    QCOMPARE(ReadIni(QStringLiteral("Play"), QStringLiteral("Volume")), QStringLiteral("7"));
    // A writer that has seen only part of the file would drop the rest in replacing it, so it must
    // refuse.
    QVERIFY(!WriteIni(QStringLiteral("Play"), QStringLiteral("Volume"), QStringLiteral("8")));
    QCOMPARE(ReadIni(QStringLiteral("Play"), QStringLiteral("Volume")), QStringLiteral("7"));
    // The unchanged size shows that the end of the file was not cut off, which the value alone
    // would not reveal.
    QCOMPARE(QFileInfo(env.settingsFile()).size(), huge.size());
}

QTEST_MAIN(TestSettings)
#include "tst_settings.moc"
