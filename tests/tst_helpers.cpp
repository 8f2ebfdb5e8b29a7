// The helpers that stand in for Windows services: ending the downloader by
// name, creating folders, the read-only registry hive, message boxes and the
// shell's "Open".
#include "core/modDigDir.h"
#include "core/modRegRW.h"
#include "core/modTeminateProcess.h"
#include "platform/Cp932.h"
#include "platform/MessageBox.h"
#include "platform/ProcessTable.h"
#include "platform/Shell.h"
#include "support/ModalAnswer.h"
#include "support/TestEnv.h"

#include <QAbstractButton>
#include <QDesktopServices>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QMessageBox>
#include <QProcess>
#include <QtTest>

#include <algorithm>
#include <csignal>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

using modTeminateProcess::FindWindowByTitle;

namespace {

bool runningAsRoot() {
    return ::geteuid() == 0;
}

// Signal 0 delivers nothing and only asks whether the process could be signalled. The pid > 0
// guard matters because kill() takes zero and negative numbers as process groups. A zombie still
// counts as alive here, which is why the tests check for an end with waitUntilEnded().
bool alive(qint64 pid) {
    return pid > 0 && ::kill(pid_t(pid), 0) == 0;
}

// True once the process has ended (reaped, or a zombie nobody reaped yet),
// without processing events, so its QProcess cannot reap it meanwhile.
bool waitUntilEnded(qint64 pid) {
    QElapsedTimer timer;
    timer.start();
    // Gives up after 20 seconds with false, so a process that was never ended fails the caller's
    // QVERIFY instead of hanging the run.
    while (timer.elapsed() < 20000) {
        QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
        // The /proc entry disappears once a process is reaped, so a file that cannot be opened
        // means it has ended.
        if (!stat.open(QIODevice::ReadOnly)) return true;
        const auto fields = platform::ParseProcStat(stat.readAll());
        // State Z is an ended process that still waits to be reaped, and X a dead one. A line that
        // does not parse also counts as ended, such as the empty read when the process goes
        // between open and read.
        if (!fields || fields->state == 'Z' || fields->state == 'X') return true;
        QThread::msleep(5);
    }
    return false;
}

// Makes the parent folders first, so a name such as "a/f" works in an empty tree. A failed check
// in here marks the test as failed but leaves only this function; the caller runs on.
void writeFile(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(file.write(bytes), bytes.size());
}

}  // namespace

// Sleeping stand-ins for the downloader: copies of sleep under other names.
class Sleepers {
public:
    // The folder must already exist, because QFile::copy() in start() does not create it.
    explicit Sleepers(const QString& folder) : m_folder(folder) {}
    // Kills what is still running and waits for it, so the children are reaped before their
    // QProcess objects are destroyed. Those a test has already ended are simply collected here.
    ~Sleepers() {
        for (auto& process : m_processes) {
            process->kill();
            process->waitForFinished(10000);
        }
    }
    // Returns the pid, or 0 when the program does not start within ten seconds, so callers check
    // the result before using it. The pause at the end separates start times: at the usual 100
    // ticks per second, 30 ms is three ticks, enough for two sleepers started in a row to have a
    // clear order of age.
    qint64 start(const QString& name) {
        const QString program = m_folder + QLatin1Char('/') + name;
        // Copied once per name: a second start with the same name runs the same file, which gives
        // two processes that differ only in pid and start time.
        if (!QFileInfo::exists(program)) QFile::copy(QStringLiteral("/bin/sleep"), program);
        auto process = std::make_unique<QProcess>();
        // 300 seconds outlasts a test, yet a sleeper left behind by a crashed run still ends by
        // itself.
        process->start(program, {QStringLiteral("300")});
        if (!process->waitForStarted(10000)) return 0;
        // Read while the process runs, because QProcess reports 0 once it has seen the end.
        const qint64 pid = process->processId();
        m_processes.push_back(std::move(process));
        // Start times count in clock ticks: keep the next one clearly younger.
        QThread::msleep(30);
        return pid;
    }

private:
    QString m_folder;
    // Held by pointer because a QProcess can be neither copied nor moved when the vector grows.
    std::vector<std::unique_ptr<QProcess>> m_processes;
};

// Records URLs in place of a browser or file manager. QDesktopServices calls its handler by slot
// name, so this has to be a QObject with a slot of the signature open(QUrl).
class UrlCatcher : public QObject {
    Q_OBJECT
public:
    // Kept in the order of arrival and with repeats, so a test can also tell how often something
    // was opened.
    QList<QUrl> urls;
public slots:
    // The name is looked up at run time from the string "open" in shellOpen(); renaming one
    // without the other still compiles.
    void open(const QUrl& url) { urls.append(url); }
};

// Qt Test runs the private slots in the order declared here and takes those ending in _data as row
// suppliers, not as tests.
class TestHelpers : public QObject {
    Q_OBJECT

private slots:
    void terminateOldestFirst();
    void terminateSkipsEndedProcess();
    void terminateTheDownloaderName();
    void terminateNothingMatches();
    void procStat_data();
    void procStat();
    void oldestMatching_data();
    void oldestMatching();
    void digDir_data();
    void digDir();
    void digDirUnwritableParent();
    void regReadString_data();
    void regReadString();
    void regReadStringLimits();
    void regReadStringBuiltHive();
    void messageBoxes_data();
    void messageBoxes();
    void shellOpen_data();
    void shellOpen();
};

// Each call must end exactly one process, the oldest whose name matches. Three sleepers run: two
// share a name and one has another, so the test can see both who is ended and who is spared.
void TestHelpers::terminateOldestFirst() {
    TestEnv env;
    Sleepers sleepers(env.root());
    // A name of our own: other tests on this machine end downloaders by theirs.
    const QString name = QStringLiteral("VelmoraDl%1").arg(::getpid());
    // The order of these starts decides the result: the first is the older one and has to be found
    // before the second.
    const qint64 first = sleepers.start(name);
    const qint64 second = sleepers.start(name);
    const qint64 other = sleepers.start(QStringLiteral("other%1").arg(::getpid()));
    QVERIFY(first && second && other);

    // Lower-case name and upper-case suffix: neither the case nor ".exe" may keep the Linux
    // process name from matching.
    QCOMPARE(FindWindowByTitle(name.toLower() + QStringLiteral(".EXE")), first);
    TerminateProcessByTitle(name.toLower() + QStringLiteral(".exe"));
    QVERIFY(waitUntilEnded(first));
    // Checked after the first has surely ended, so a call that ended both matches would show here.
    QVERIFY(alive(second));
    QVERIFY(alive(other));

    // This time upper case and no suffix, which must work just as well.
    TerminateProcessByTitle(name.toUpper());
    QVERIFY(waitUntilEnded(second));
    QVERIFY(alive(other));
    // Both matches may still be listed in /proc as zombies, and the lookup must report 0 all the
    // same.
    QCOMPARE(FindWindowByTitle(name), qint64(0));
}

void TestHelpers::terminateSkipsEndedProcess() {
    // An ended process that nobody has reaped yet still shows in /proc: the
    // next call must end the next live one, not "end" the dead one again.
    TestEnv env;
    // Nothing between here and the last check processes events or waits on a QProcess, so the
    // first sleeper stays a zombie after it is ended.
    Sleepers sleepers(env.root());
    const QString name = QStringLiteral("VelmoraZ%1").arg(::getpid());
    const qint64 first = sleepers.start(name);
    const qint64 second = sleepers.start(name);
    QVERIFY(first && second);
    TerminateProcessByTitle(name + QStringLiteral(".exe"));
    QVERIFY(waitUntilEnded(first));
    TerminateProcessByTitle(name + QStringLiteral(".exe"));
    // Choosing by age alone would pick the zombie again, leave the second sleeper running and let
    // this wait run out.
    QVERIFY(waitUntilEnded(second));
}

void TestHelpers::terminateTheDownloaderName() {
    // The name the program passes, against executables named as the downloader.
    if (FindWindowByTitle(QStringLiteral("Fennix.exe")) != 0) {
        // The lookup goes by name over the processes of the machine, so a process found before
        // this test has started its own belongs to something else.
        QSKIP("a downloader of another test runs on this machine; it must not be ended here");
    }
    TestEnv env;
    Sleepers sleepers(env.root());
    const qint64 first = sleepers.start(QStringLiteral("Fennix"));
    const qint64 second = sleepers.start(QStringLiteral("Fennix"));
    QVERIFY(first && second);
    TerminateProcessByTitle(QStringLiteral("Fennix.exe"));
    QVERIFY(waitUntilEnded(first));
    QVERIFY(alive(second));
    // Asked for in lower case now, though the executable's name starts with a capital.
    TerminateProcessByTitle(QStringLiteral("fennix.exe"));
    QVERIFY(waitUntilEnded(second));
}

// Covers names and pids that must end nothing, with one live sleeper as the witness.
void TestHelpers::terminateNothingMatches() {
    TestEnv env;
    Sleepers sleepers(env.root());
    const qint64 sleeper = sleepers.start(QStringLiteral("VelmoraN%1").arg(::getpid()));
    QVERIFY(sleeper);
    for (const QString& name : {QStringLiteral("NoSuchProgram%1.exe").arg(::getpid()), QString(),
                                QStringLiteral(".exe")}) {
        // The null name and the bare ".exe" leave nothing to look for. An empty text is contained
        // in every name, so without a special case it would match whatever process is oldest.
        QCOMPARE(FindWindowByTitle(name), qint64(0));
        TerminateProcessByTitle(name);
    }
    // 0 is what the lookup returns when nothing matches, and -1 handed to kill() would signal
    // every process this user may reach. Both must be ignored; the sleeper, and this test still
    // running, show it.
    modTeminateProcess::TerminateIfWindow(0);
    modTeminateProcess::TerminateIfWindow(-1);
    QVERIFY(alive(sleeper));
    // Never this process, even when its own name is asked for.
    QVERIFY(FindWindowByTitle(QCoreApplication::applicationName()) != QCoreApplication::applicationPid());
}

// Rows of /proc stat lines. For the invalid ones the state and start time are only placeholders,
// since procStat() returns before comparing them.
void TestHelpers::procStat_data() {
    QTest::addColumn<QByteArray>("stat");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<char>("state");
    QTest::addColumn<quint64>("startTime");
    // Continues the line after pid, name and state, so its first number is field 4. That makes
    // 4194560 field 9, the flags, and 987654 field 22, the start time. The last number is the
    // largest unsigned 64-bit value.
    const QByteArray tail = " 1 2 3 0 -1 4194560 5 0 0 0 6 7 0 0 20 0 1 0 987654 1000 100 18446744073709551615\n";
    QTest::newRow("plain") << "42 (sleep) S" + tail << true << 'S' << quint64(987654);
    // The name here is "a) b (c)", so the fields begin after the last closing parenthesis.
    // Stopping at the first one would read "b" as the state.
    QTest::newRow("blanks and parentheses in the name") << "42 (a) b (c)) Z" + tail << true << 'Z' << quint64(987654);
    // Has a state but ends long before field 22; a line without a start time must give no result
    // at all, not a partial one.
    QTest::newRow("cut off") << QByteArray("42 (sleep) S 1 2 3") << false << '?' << quint64(0);
    QTest::newRow("no name") << QByteArray("garbage") << false << '?' << quint64(0);
    QTest::newRow("empty") << QByteArray() << false << '?' << quint64(0);
}

void TestHelpers::procStat() {
    QFETCH(QByteArray, stat);
    QFETCH(bool, valid);
    QFETCH(char, state);
    QFETCH(quint64, startTime);
    const auto fields = platform::ParseProcStat(stat);
    QCOMPARE(fields.has_value(), valid);
    if (!valid) return;
    QCOMPARE(fields->state, state);
    QCOMPARE(fields->startTime, startTime);
    // Not a column, because the valid rows share the same tail and therefore the same flags.
    QCOMPARE(fields->flags, quint64(4194560));
}

// Expected pids for the table in oldestMatching(); 0 means that no process qualifies.
void TestHelpers::oldestMatching_data() {
    QTest::addColumn<QString>("needle");
    QTest::addColumn<qint64>("expected");
    // Three names contain this text: pid 10 started at 50, pid 20 at 10 and pid 30 at 40. Pid 20
    // belongs to another user, so 30 is the oldest that counts.
    QTest::newRow("oldest of the user") << "FENNIX" << qint64(30);
    QTest::newRow("part of the name, any case") << "enni" << qint64(30);
    // Pids 42 and 41 both started at 60, and 42 comes first in the list, so a search that kept the
    // first of equals would fail.
    QTest::newRow("same start: lower pid") << "TWIN" << qint64(41);
    QTest::newRow("only another user's") << "STRANGER" << qint64(0);
    QTest::newRow("only ourselves") << "SELF" << qint64(0);
    QTest::newRow("empty name") << "" << qint64(0);
}

void TestHelpers::oldestMatching() {
    QFETCH(QString, needle);
    QFETCH(qint64, expected);
    // Each entry is pid, user id, start time and name.
    const QList<platform::ProcessInfo> processes = {
        {10, 1000, 50, QStringLiteral("Fennix")},    {20, 1001, 10, QStringLiteral("Fennix")},
        {30, 1000, 40, QStringLiteral("myfennix")},  {42, 1000, 60, QStringLiteral("twin")},
        {41, 1000, 60, QStringLiteral("twin")},      {50, 1001, 10, QStringLiteral("stranger")},
        {99, 1000, 1, QStringLiteral("self")}};
    // 1000 is the user whose processes count and 99 the caller's own pid, which is passed over
    // although it started first of all.
    QCOMPARE(platform::OldestMatchingProcess(processes, needle, 1000, 99), expected);
}

// Paths to create, what exists beforehand and what must exist afterwards. The foldersAfter lists
// are written in sorted order because digDir() sorts what it finds before comparing.
void TestHelpers::digDir_data() {
    QTest::addColumn<QString>("path");  // below a fresh folder
    QTest::addColumn<QStringList>("folders");  // there before
    QTest::addColumn<QStringList>("files");    // there before
    QTest::addColumn<bool>("result");
    QTest::addColumn<QStringList>("foldersAfter");
    // Longer than the 255 bytes that common Linux file systems allow for one name, so creating
    // this folder fails even for root.
    const QString tooLong(300, u'x');
    QTest::newRow("nested") << "a/b/c" << QStringList{} << QStringList{} << true << QStringList{"a", "a/b", "a/b/c"};
    QTest::newRow("nested, trailing slash") << "a/b/c/" << QStringList{} << QStringList{} << true
                                            << QStringList{"a", "a/b", "a/b/c"};
    QTest::newRow("one level") << "a/b" << QStringList{"a"} << QStringList{} << true << QStringList{"a", "a/b"};
    QTest::newRow("japanese") << "カラオケ/表" << QStringList{} << QStringList{} << true
                              << QStringList{"カラオケ", "カラオケ/表"};
    QTest::newRow("existing folder") << "a" << QStringList{"a"} << QStringList{"a/keep"} << true << QStringList{"a"};
    QTest::newRow("existing folder, trailing slash") << "a/" << QStringList{"a"} << QStringList{} << true
                                                     << QStringList{"a"};
    // An existing file under the final name counts as success: the result is true, the file stays
    // and no folder is made.
    QTest::newRow("a file of that name") << "f" << QStringList{} << QStringList{"f"} << true << QStringList{};
    QTest::newRow("a file of that name, trailing slash") << "f/" << QStringList{} << QStringList{"f"} << true
                                                         << QStringList{};
    // The same kind of file in the middle of the path is a failure, since nothing can be created
    // below it.
    QTest::newRow("a file in the way") << "a/f/b" << QStringList{"a"} << QStringList{"a/f"} << false
                                       << QStringList{"a"};
    // "n" is created before the overlong name fails, and it is not taken back: the result is false
    // but "n" remains.
    QTest::newRow("made folders stay after a failure") << "n/" + tooLong + "/z" << QStringList{} << QStringList{}
                                                       << false << QStringList{"n"};
}

void TestHelpers::digDir() {
    QFETCH(QString, path);
    QFETCH(QStringList, folders);
    QFETCH(QStringList, files);
    QFETCH(bool, result);
    QFETCH(QStringList, foldersAfter);
    TestEnv env;
    // A folder of its own below the root, so that the listing further down holds nothing but what
    // this test and DigDir() made.
    const QString base = env.root() + QStringLiteral("/tree");
    QVERIFY(QDir().mkpath(base));
    // Folders come before files, and both before the call, since they are the state DigDir() has
    // to cope with.
    for (const QString& folder : folders) QVERIFY(QDir(base).mkpath(folder));
    for (const QString& file : files) writeFile(base + QLatin1Char('/') + file, "x");

    QCOMPARE(DigDir(base + QLatin1Char('/') + path), result);

    QStringList foundFolders;
    QStringList foundFiles;
    // Walks the whole tree, hidden entries included, so anything created besides the expected
    // folders shows up.
    QDirIterator it(base, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString entry = QDir(base).relativeFilePath(it.next());
        (it.fileInfo().isDir() ? foundFolders : foundFiles).append(entry);
    }
    // The iterator promises no order, so both sides are sorted before they are compared.
    foundFolders.sort();
    foundFiles.sort();
    files.sort();
    QCOMPARE(foundFolders, foldersAfter);
    QCOMPARE(foundFiles, files);  // files are never touched
}

void TestHelpers::digDirUnwritableParent() {
    QVERIFY(!DigDir(QString()));
    // A place where nobody, root included, can make a folder.
    QVERIFY(!DigDir(QStringLiteral("/proc/velmora-no-such/x")));
    // The two checks above hold for root as well; those below need a folder whose missing write
    // permission is enforced.
    if (runningAsRoot()) QSKIP("folder permissions do not bind root");
    TestEnv env;
    const QString locked = env.root() + QStringLiteral("/locked");
    QVERIFY(QDir().mkpath(locked));
    // Readable and searchable but not writable, so creating "a" inside it has to fail.
    QVERIFY(QFile::setPermissions(locked, QFileDevice::ReadOwner | QFileDevice::ExeOwner));
    QVERIFY(!DigDir(locked + QStringLiteral("/a/b")));
    // Write permission is given back before the last check, so the folder can be deleted again
    // even if that check fails.
    QVERIFY(QFile::setPermissions(locked, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner));
    QVERIFY(!QFileInfo::exists(locked + QStringLiteral("/a")));
}

// One hive text serves most of the rows, so they also show that odd lines do not disturb the
// values around them. An empty expected text stands for every way of not finding a string:
// missing, removed, of another type or badly written.
void TestHelpers::regReadString_data() {
    QTest::addColumn<QByteArray>("hive");
    QTest::addColumn<QString>("subkey");
    QTest::addColumn<QString>("valueName");
    QTest::addColumn<QString>("expected");
    const QByteArray head = "REGEDIT4\r\n\r\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\Velmora Test\\V1]\r\n";
    const QByteArray hive = head +
        "\"Version\"=\"4.8.1\"\r\n"
        "\"Install\"=dword:00000001\r\n"
        "\"Path\"=\"C:\\\\Program Files\\\\\\\"Velmora\\\"\\\\\"\r\n"
        "@=\"default text\"\r\n"
        "\"Bin\"=hex:01,02,\\\r\n  03,04\r\n"
        "\"After\" = \"after binary\"\r\n"
        "\"Broken\"=\"no end\r\n"
        "\"Twice\"=\"first\"\r\n"
        "\r\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\Velmora Test\\V1]\r\n"
        "\"Twice\"=\"second\"\r\n"
        "\"Gone\"=\"here\"\r\n"
        "\"Gone\"=-\r\n"
        "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Velmora Test\\Removed]\r\n\"V\"=\"x\"\r\n"
        "[-HKEY_LOCAL_MACHINE\\SOFTWARE\\Velmora Test\\Removed]\r\n"
        "[HKEY_CURRENT_USER\\SOFTWARE\\Velmora Test\\V2]\r\n\"User\"=\"u\"\r\n"
        "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Velmora Test\\JP]\r\n"
        "\"Name\"=\"" + platform::ToCp932(QStringLiteral("カラオケ表示")) + "\"\r\n";
    const QString key = QStringLiteral("SOFTWARE\\Velmora Test\\V1");
    QTest::newRow("string") << hive << key << "Version" << "4.8.1";
    QTest::newRow("key and name without case") << hive << "software\\VELMORA TEST\\v1" << "version" << "4.8.1";
    QTest::newRow("trailing backslash of the key") << hive << key + "\\" << "Version" << "4.8.1";
    QTest::newRow("escapes") << hive << key << "Path" << "C:\\Program Files\\\"Velmora\"\\";
    // An empty value name asks for the key's default value, written as @ in the file.
    QTest::newRow("default value") << hive << key << "" << "default text";
    QTest::newRow("dword is no string") << hive << key << "Install" << "";
    QTest::newRow("hex is no string") << hive << key << "Bin" << "";
    // The hex value before it runs over two lines, joined by a backslash at the line end. Its
    // second line must not swallow or hide the next value.
    QTest::newRow("line after continued hex") << hive << key << "After" << "after binary";
    QTest::newRow("unended string") << hive << key << "Broken" << "";
    // The key's section appears twice in the hive, and the second one both adds to the first and
    // overrides it.
    QTest::newRow("later line wins") << hive << key << "Twice" << "second";
    QTest::newRow("removed value") << hive << key << "Gone" << "";
    QTest::newRow("removed key") << hive << "SOFTWARE\\Velmora Test\\Removed" << "V" << "";
    // The key does exist, but under HKEY_CURRENT_USER, so a lookup through the other root must not
    // find it.
    QTest::newRow("other root's key") << hive << "SOFTWARE\\Velmora Test\\V2" << "User" << "";
    QTest::newRow("missing key") << hive << "SOFTWARE\\Velmora Test\\V9" << "Version" << "";
    QTest::newRow("parent key") << hive << "SOFTWARE\\Velmora Test" << "Version" << "";
    QTest::newRow("missing value") << hive << key << "Nope" << "";
    // 表 is the bytes 95 5C in CP932, and 5C alone is the backslash. Undoing escapes byte by byte
    // would damage this name, so it has to be done on characters.
    QTest::newRow("japanese, CP932") << hive << "SOFTWARE\\Velmora Test\\JP" << "Name" << "カラオケ表示";
    // The byte order mark selects UTF-8 in place of CP932. This row also ends its lines with LF
    // alone.
    QTest::newRow("japanese, UTF-8 with mark")
        << QByteArray("\xEF\xBB\xBF" "REGEDIT4\n[HKEY_LOCAL_MACHINE\\K]\n\"Name\"=\"" + QStringLiteral("カラオケ").toUtf8() + "\"\n")
        << "K" << "Name" << "カラオケ";
    // Without the REGEDIT4 line at the top nothing in the file counts, however well formed the
    // rest is.
    QTest::newRow("no header") << QByteArray("[HKEY_LOCAL_MACHINE\\K]\r\n\"V\"=\"x\"\r\n") << "K" << "V" << "";
    // The length is given because the data holds a NUL, where a plain C string would stop. The 15
    // bytes end right after the quote that follows the bracket, inside an unfinished section line.
    QTest::newRow("garbage") << QByteArray("REGEDIT4\r\n\x83\xFF\0[\"=\"\r\n", 15) << "K" << "V" << "";
    QTest::newRow("empty file") << QByteArray() << "K" << "V" << "";
}

void TestHelpers::regReadString() {
    QFETCH(QByteArray, hive);
    QFETCH(QString, subkey);
    QFETCH(QString, valueName);
    QFETCH(QString, expected);
    TestEnv env;
    const QString path = env.root() + QStringLiteral("/registry.reg");
    writeFile(path, hive);
    // Names the hive that RegReadString() reads. It changes with each row's folder, so the reader
    // has to follow the variable from call to call.
    qputenv("VELMORA_REGISTRY_FILE", QFile::encodeName(path));
    QCOMPARE(RegReadString(HKEY_LOCAL_MACHINE, subkey, valueName), expected);
    qunsetenv("VELMORA_REGISTRY_FILE");
}

// Checks the edges of the lookup: no file, values at and over the size limit, other root keys and
// a folder where the file should be.
void TestHelpers::regReadStringLimits() {
    TestEnv env;
    const QString path = env.root() + QStringLiteral("/registry.reg");
    qputenv("VELMORA_REGISTRY_FILE", QFile::encodeName(path));
    QCOMPARE(RegReadString(HKEY_LOCAL_MACHINE, QStringLiteral("K"), QStringLiteral("V")), QString());  // no file

    // 1023 bytes and the NUL fill the 1024-byte buffer; one more does not fit.
    writeFile(path, "REGEDIT4\r\n[HKEY_LOCAL_MACHINE\\K]\r\n\"Fits\"=\"" + QByteArray(1023, 'a') + "\"\r\n\"Over\"=\"" +
                        QByteArray(1022, 'a') + platform::ToCp932(QStringLiteral("表")) + "\"\r\n" +
                        "[HKEY_CURRENT_USER\\K]\r\n\"User\"=\"u\"\r\n");
    QCOMPARE(RegReadString(HKEY_LOCAL_MACHINE, QStringLiteral("K"), QStringLiteral("Fits")), QString(1023, u'a'));
    // 1022 letters and 表 are 1023 characters, as many as the value that fits, but 1024 bytes in
    // CP932. The limit therefore counts bytes, and a value over it comes back empty, not
    // shortened.
    QCOMPARE(RegReadString(HKEY_LOCAL_MACHINE, QStringLiteral("K"), QStringLiteral("Over")), QString());
    // 0x80000001 is the Windows number of HKEY_CURRENT_USER.
    QCOMPARE(RegReadString(0x80000001u, QStringLiteral("K"), QStringLiteral("User")), QStringLiteral("u"));
    // The key and value exist under HKEY_LOCAL_MACHINE, but an unknown root must not fall back to
    // it.
    QCOMPARE(RegReadString(0x12345u, QStringLiteral("K"), QStringLiteral("Fits")), QString());

    // A folder in the file's place.
    QVERIFY(QFile::remove(path));
    // Opening may behave differently for a folder than for a missing file; the result must be an
    // empty string either way.
    QVERIFY(QDir().mkpath(path));
    QCOMPARE(RegReadString(HKEY_LOCAL_MACHINE, QStringLiteral("K"), QStringLiteral("Fits")), QString());
    qunsetenv("VELMORA_REGISTRY_FILE");
}

void TestHelpers::regReadStringBuiltHive() {
    // The hive the build writes beside the program holds what start-up checks.
    qunsetenv("VELMORA_REGISTRY_FILE");
    // Checked first so that a missing file is reported as such and not as an empty version below.
    QVERIFY2(QFileInfo::exists(QCoreApplication::applicationDirPath() + QStringLiteral("/registry.reg")),
             "the build writes registry.reg beside the programs");
    QVERIFY(!RegReadString(HKEY_LOCAL_MACHINE, QStringLiteral("SOFTWARE\\Microsoft\\NET Framework Setup\\NDP\\V4\\Full"),
                           QStringLiteral("Version"))
                 .isEmpty());
}

// The yes/no box carries the warning icon. The two plain boxes return nothing, so their answer
// column is the false that result starts with.
void TestHelpers::messageBoxes_data() {
    QTest::addColumn<int>("kind");  // 0 information, 1 exclamation, 2 yes/no
    QTest::addColumn<int>("click");
    QTest::addColumn<int>("icon");
    QTest::addColumn<bool>("answer");
    QTest::newRow("information") << 0 << int(QMessageBox::Ok) << int(QMessageBox::Information) << false;
    QTest::newRow("exclamation") << 1 << int(QMessageBox::Ok) << int(QMessageBox::Warning) << false;
    QTest::newRow("yes") << 2 << int(QMessageBox::Yes) << int(QMessageBox::Warning) << true;
    QTest::newRow("no") << 2 << int(QMessageBox::No) << int(QMessageBox::Warning) << false;
}

void TestHelpers::messageBoxes() {
    QFETCH(int, kind);
    QFETCH(int, click);
    QFETCH(int, icon);
    QFETCH(bool, answer);
    QString title;
    QString text;
    int shownIcon = -1;
    QList<int> buttons;
    // Set up before the box opens, because the calls below return only after it has been answered.
    // The callback writes to this function's locals by reference, which works because it runs
    // during those calls.
    AnswerNextModal([&](QWidget* modal) {
        auto* box = qobject_cast<QMessageBox*>(modal);
        if (!box) {
            // Some other window would block the test for good, so it is closed; title and text
            // then stay empty and the comparisons fail.
            modal->close();
            return;
        }
        title = box->windowTitle();
        text = box->text();
        shownIcon = int(box->icon());
        // Everything is read before the click, since the click ends the box.
        for (QAbstractButton* button : box->buttons()) buttons.append(int(box->standardButton(button)));
        box->button(QMessageBox::StandardButton(click))->click();
    });
    const QString message = QStringLiteral("一行目\r\n二行目\r\n\r\nthird");
    bool result = false;
    if (kind == 0) platform::MsgInformation(message);
    if (kind == 1) platform::MsgExclamation(message);
    if (kind == 2) result = platform::MsgYesNo(message);
    QCOMPARE(title, QStringLiteral("Velmora_player"));
    // CR LF pairs become single line feeds, and the empty line between paragraphs is kept.
    QCOMPARE(text, QStringLiteral("一行目\n二行目\n\nthird"));
    QCOMPARE(shownIcon, icon);
    // The order of the buttons depends on the platform's layout, so they are compared sorted by
    // value, where Yes comes before No.
    std::sort(buttons.begin(), buttons.end());
    const QList<int> expected = kind == 2 ? QList<int>{int(QMessageBox::Yes), int(QMessageBox::No)}
                                          : QList<int>{int(QMessageBox::Ok)};
    QCOMPARE(buttons, expected);
    QCOMPARE(result, answer);
}

void TestHelpers::shellOpen_data() {
    QTest::addColumn<QString>("target");
    QTest::addColumn<QUrl>("opened");
    QTest::newRow("web address") << "http://127.0.0.1:8931/help?a=b&c=%20" << QUrl("http://127.0.0.1:8931/help?a=b&c=%20");
    QTest::newRow("file URL") << "file:///tmp/help.html" << QUrl("file:///tmp/help.html");
    // The "#" belongs to the file name. Parsed as a URL the text would lose "1.html" to a
    // fragment, so a path has to be turned into a file URL as a whole.
    QTest::newRow("path") << "/tmp/カラオケ folder/help#1.html"
                          << QUrl::fromLocalFile(QStringLiteral("/tmp/カラオケ folder/help#1.html"));
    // A bare name is resolved against the current folder, because a file URL needs an absolute
    // path.
    QTest::newRow("relative path") << "help.html" << QUrl::fromLocalFile(QDir::current().absoluteFilePath("help.html"));
}

void TestHelpers::shellOpen() {
    QFETCH(QString, target);
    QFETCH(QUrl, opened);
    UrlCatcher catcher;
    // Handlers for both schemes keep the targets from reaching the desktop and bring them to the
    // catcher.
    QDesktopServices::setUrlHandler(QStringLiteral("http"), &catcher, "open");
    QDesktopServices::setUrlHandler(QStringLiteral("file"), &catcher, "open");
    platform::ShellOpen(target);
    platform::ShellOpen(QString());  // nothing to open: nothing happens
    // Taken off before the comparison, which may return early: the catcher dies with this function
    // and must not stay registered.
    QDesktopServices::unsetUrlHandler(QStringLiteral("http"));
    QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
    // Exactly one URL is expected, so this also proves that the empty target opened nothing.
    QCOMPARE(catcher.urls, QList<QUrl>{opened});
}

// Creates an application object before the tests run; the message boxes and the application's name
// and folder depend on it.
QTEST_MAIN(TestHelpers)
#include "tst_helpers.moc"
