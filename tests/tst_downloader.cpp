// The real Fennix process against a small HTTP server on 127.0.0.1 that can
// honour or ignore ranges, hold the body half-way, cut it short or answer 404.
#include "DownloadSteps.h"
#include "support/TestEnv.h"

#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QProcess>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>
#include <memory>

namespace {

// A deterministic body in which a shift by any small offset shows.
QByteArray Pattern(qint64 length) {
    QByteArray bytes(length, Qt::Uninitialized);
    for (qint64 i = 0; i < length; ++i) bytes[i] = char((i * 131 + (i >> 8) * 17 + (i >> 16) * 3) & 0xFF);
    return bytes;
}

struct ServeOptions {
    bool honourRange = true;
    bool notFound = false;
    qint64 stopAfter = -1; // body bytes sent before the connection is closed
    qint64 holdAfter = -1; // body bytes sent before waiting for release()
    qint64 trickleAfter = -1; // body bytes sent at once, then one byte now and then, never the rest
};

// Serves `body` at /video, a redirect to it at /moved, and 404 elsewhere.
// One request per connection; the connection closes after the response.
class RangeHttpServer {
public:
    explicit RangeHttpServer(QByteArray body) : m_body(std::move(body)) {
        QObject::connect(&m_server, &QTcpServer::newConnection, &m_server, [this] {
            while (QTcpSocket* socket = m_server.nextPendingConnection()) accept(socket);
        });
        m_server.listen(QHostAddress::LocalHost, 0);
    }

    ServeOptions options;
    QStringList ranges; // the Range header of every request for /video ("" when none)

    QString url(const QString& path) const {
        return QStringLiteral("http://127.0.0.1:%1%2").arg(m_server.serverPort()).arg(path);
    }
    bool held() const { return !m_held.isNull(); }
    void release() {
        if (!m_held) return;
        m_held->write(m_rest);
        m_held->disconnectFromHost();
    }
    void close() { m_server.close(); }

private:
    void accept(QTcpSocket* socket) {
        QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        auto request = std::make_shared<QByteArray>();
        QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket, request] {
            const bool complete = request->contains("\r\n\r\n");
            request->append(socket->readAll());
            if (!complete && request->contains("\r\n\r\n")) respond(socket, *request);
        });
    }

    void respond(QTcpSocket* socket, const QByteArray& request) {
        const QList<QByteArray> lines = request.left(request.indexOf("\r\n\r\n")).split('\n');
        const QByteArray path = lines.value(0).split(' ').value(1);
        QByteArray range;
        for (const QByteArray& line : lines)
            if (line.toLower().startsWith("range:")) range = line.mid(6).trimmed();

        if (path == "/moved") return send(socket, "302 Found", "Location: /video\r\n", {});
        if (options.notFound || path != "/video")
            return send(socket, "404 Not Found", "Content-Type: text/html\r\n",
                        "<html><body>404 Not Found</body></html>");
        ranges << QString::fromLatin1(range);
        if (!options.honourRange || !range.startsWith("bytes=") || !range.endsWith('-'))
            return send(socket, "200 OK", {}, m_body);
        const qint64 size = m_body.size();
        const qint64 start = range.mid(6).chopped(1).toLongLong();
        if (start >= size)
            return send(socket, "416 Range Not Satisfiable", "Content-Range: bytes */" + QByteArray::number(size) + "\r\n",
                        "<html><body>416 Range Not Satisfiable</body></html>");
        send(socket, "206 Partial Content",
             "Content-Range: bytes " + QByteArray::number(start) + '-' + QByteArray::number(size - 1) + '/' +
                 QByteArray::number(size) + "\r\n",
             m_body.mid(start));
    }

    void send(QTcpSocket* socket, const QByteArray& status, const QByteArray& headers, const QByteArray& body) {
        socket->write("HTTP/1.1 " + status + "\r\n" + headers + "Content-Length: " + QByteArray::number(body.size()) +
                      "\r\nConnection: close\r\n\r\n");
        if (options.stopAfter >= 0) {
            socket->write(body.left(options.stopAfter));
        } else if (options.trickleAfter >= 0) {
            socket->write(body.left(options.trickleAfter));
            auto* timer = new QTimer(socket);
            auto next = std::make_shared<qint64>(options.trickleAfter);
            QObject::connect(timer, &QTimer::timeout, socket, [socket, body, next] {
                if (*next < body.size() - 1) socket->write(body.mid((*next)++, 1));
            });
            timer->start(100);
            return;
        } else if (options.holdAfter >= 0) {
            socket->write(body.left(options.holdAfter));
            m_rest = body.mid(options.holdAfter);
            m_held = socket;
            return;
        } else {
            socket->write(body);
        }
        socket->disconnectFromHost();
    }

    QByteArray m_body;
    QTcpServer m_server;
    QPointer<QTcpSocket> m_held;
    QByteArray m_rest;
};

struct Outcome {
    int exitCode = -1;
    QByteArray out, err;
};

// Waits with the event loop running, so the server in this thread keeps serving.
Outcome Wait(QProcess& process) {
    QSignalSpy finished(&process, &QProcess::finished);
    if (process.state() != QProcess::NotRunning && !finished.wait(60000)) {
        process.kill();
        process.waitForFinished();
    }
    return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1, process.readAllStandardOutput(),
            process.readAllStandardError()};
}

Outcome RunFennix(const QStringList& arguments, const QProcessEnvironment& environment = QProcessEnvironment::systemEnvironment()) {
    QProcess process;
    process.setProcessEnvironment(environment);
    process.start(BuiltProgram(QStringLiteral("Fennix")), arguments);
    return Wait(process);
}

QByteArray ReadFile(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void WriteFile(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(file.write(bytes), bytes.size());
}

constexpr qint64 VideoSize = 300001;
constexpr qint64 Absent = -1;

} // namespace

class TestDownloader : public QObject {
    Q_OBJECT

private slots:
    void download_data();
    void download();
    void fileGrowsWhileDownloading();
    void tricklingPeerIsGivenUp();
    void contentRangeStart_data();
    void contentRangeStart();
    void plan_data();
    void plan();
    void lowSpeedFloor_data();
    void lowSpeedFloor();
    void badCommandLine_data();
    void badCommandLine();
};

void TestDownloader::download_data() {
    QTest::addColumn<QString>("path");
    QTest::addColumn<qint64>("before");  // bytes of the video already in the target, or Absent
    QTest::addColumn<bool>("honourRange");
    QTest::addColumn<bool>("notFound");
    QTest::addColumn<qint64>("stopAfter");
    QTest::addColumn<bool>("serverDown");
    QTest::addColumn<bool>("succeeds");
    QTest::addColumn<qint64>("after");  // bytes of the video in the target afterwards, or Absent
    QTest::addColumn<QString>("range"); // the Range header the server saw ("" for none)

    const QString v = QStringLiteral("/video");
    const QString moved = QStringLiteral("/moved");
    const QString none;
    QTest::newRow("whole download") << v << Absent << true << false << -1LL << false << true << VideoSize << none;
    QTest::newRow("redirect followed") << moved << Absent << true << false << -1LL << false << true << VideoSize << none;
    QTest::newRow("empty target starts afresh") << v << 0LL << true << false << -1LL << false << true << VideoSize << none;
    QTest::newRow("resume, range honoured")
        << v << 123457LL << true << false << -1LL << false << true << VideoSize << QStringLiteral("bytes=123457-");
    QTest::newRow("resume, range ignored")
        << v << 123457LL << false << false << -1LL << false << true << VideoSize << QStringLiteral("bytes=123457-");
    QTest::newRow("resume of a complete file")
        << v << VideoSize << true << false << -1LL << false << true << VideoSize << QStringLiteral("bytes=300001-");
    QTest::newRow("404, fresh") << v << Absent << true << true << -1LL << false << false << Absent << none;
    QTest::newRow("404 on resume keeps the partial")
        << v << 5000LL << true << true << -1LL << false << false << 5000LL << none;
    QTest::newRow("cut short") << v << Absent << true << false << 70000LL << false << false << 70000LL << none;
    QTest::newRow("cut short on resume keeps both parts")
        << v << 5000LL << true << false << 70000LL << false << false << 75000LL << QStringLiteral("bytes=5000-");
    QTest::newRow("server down, fresh") << v << Absent << true << false << -1LL << true << false << Absent << none;
    QTest::newRow("server down keeps the partial") << v << 5000LL << true << false << -1LL << true << false << 5000LL << none;
}

void TestDownloader::download() {
    QFETCH(QString, path);
    QFETCH(qint64, before);
    QFETCH(bool, honourRange);
    QFETCH(bool, notFound);
    QFETCH(qint64, stopAfter);
    QFETCH(bool, serverDown);
    QFETCH(bool, succeeds);
    QFETCH(qint64, after);
    QFETCH(QString, range);

    TestEnv env;
    const QByteArray video = Pattern(VideoSize);
    RangeHttpServer server(video);
    server.options.honourRange = honourRange;
    server.options.notFound = notFound;
    server.options.stopAfter = stopAfter;
    if (serverDown) server.close();
    const QString target = env.root() + QStringLiteral("/code=1234type=1.wmv");
    if (before != Absent) WriteFile(target, video.left(before));

    const Outcome outcome = RunFennix({server.url(path), target});

    QCOMPARE(outcome.exitCode == 0, succeeds);
    QVERIFY(outcome.exitCode != 2);
    QCOMPARE(outcome.out, QByteArray());
    if (succeeds) QCOMPARE(outcome.err, QByteArray());
    else QVERIFY(!outcome.err.isEmpty());
    QCOMPARE(QFileInfo::exists(target), after != Absent);
    if (after != Absent) {
        const QByteArray written = ReadFile(target);
        QCOMPARE(written.size(), after);
        QVERIFY(written == video.left(after)); // QCOMPARE would print 300 kB on failure
    }
    if (!serverDown && !notFound) QCOMPARE(server.ranges, QStringList{range});
}

// The player starts playing before the download ends, so every piece has to
// reach the file at once, not when the process exits.
void TestDownloader::fileGrowsWhileDownloading() {
    TestEnv env;
    const QByteArray video = Pattern(VideoSize);
    RangeHttpServer server(video);
    server.options.holdAfter = 100000;
    const QString target = env.root() + QStringLiteral("/outD1.wmv");

    QProcess process;
    process.start(BuiltProgram(QStringLiteral("Fennix")), {server.url(QStringLiteral("/video")), target});
    QTRY_VERIFY_WITH_TIMEOUT(server.held(), 30000);
    QTRY_COMPARE_WITH_TIMEOUT(QFileInfo(target).size(), 100000LL, 30000);
    QCOMPARE(process.state(), QProcess::Running);
    QVERIFY(ReadFile(target) == video.left(100000));

    server.release();
    const Outcome outcome = Wait(process);
    QCOMPARE(outcome.exitCode, 0);
    QVERIFY(ReadFile(target) == video);
}

// A peer that sends a byte now and then would otherwise keep the downloader
// alive for ever; below the floor it ends with an error and keeps what came,
// so the player's retry resumes it. The floor is raised for the test only
// through the environment, so the test need not wait a minute.
void TestDownloader::tricklingPeerIsGivenUp() {
    TestEnv env;
    const QByteArray video = Pattern(VideoSize);
    RangeHttpServer server(video);
    server.options.trickleAfter = 20000;
    const QString target = env.root() + QStringLiteral("/outD1.wmv");
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("VELMORA_FENNIX_LOW_SPEED"), QStringLiteral("1000:2"));

    const Outcome outcome = RunFennix({server.url(QStringLiteral("/video")), target}, environment);

    QCOMPARE(outcome.exitCode, 1);
    QVERIFY(!outcome.err.isEmpty());
    // What came stays for the retry to resume (how much came before the
    // floor was reached depends on the machine).
    const QByteArray written = ReadFile(target);
    QVERIFY(written.size() < VideoSize);
    QVERIFY(written == video.left(written.size()));
}

void TestDownloader::contentRangeStart_data() {
    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<qint64>("start");  // -1: none
    QTest::newRow("plain") << QByteArray("Content-Range: bytes 5000-300000/300001\r\n") << 5000LL;
    QTest::newRow("any case, blanks") << QByteArray("content-RANGE:\t BYTES  0-9/10") << 0LL;
    QTest::newRow("unknown length") << QByteArray("Content-Range: bytes 7-9/*") << 7LL;
    QTest::newRow("unsatisfied") << QByteArray("Content-Range: bytes */300001") << -1LL;
    QTest::newRow("other unit") << QByteArray("Content-Range: items 1-2/3") << -1LL;
    QTest::newRow("no dash") << QByteArray("Content-Range: bytes 12") << -1LL;
    QTest::newRow("other header") << QByteArray("Content-Length: 10") << -1LL;
    QTest::newRow("too large") << QByteArray("Content-Range: bytes 99999999999999999999-1/2") << -1LL;
}

void TestDownloader::contentRangeStart() {
    QFETCH(QByteArray, line);
    QFETCH(qint64, start);
    const std::optional<long long> read = fennix::ContentRangeStart(std::string_view(line.constData(), line.size()));
    QCOMPARE(read.has_value(), start >= 0);
    if (read) QCOMPARE(*read, start);
}

Q_DECLARE_METATYPE(fennix::Plan)

void TestDownloader::plan_data() {
    QTest::addColumn<int>("status");
    QTest::addColumn<qint64>("existing");
    QTest::addColumn<qint64>("rangeStart");  // -1: none
    QTest::addColumn<fennix::Plan>("plan");
    using fennix::Plan;
    QTest::newRow("fresh 200") << 200 << 0LL << -1LL << Plan::Restart;
    QTest::newRow("resume honoured") << 206 << 5000LL << 5000LL << Plan::Append;
    QTest::newRow("resume at another place") << 206 << 5000LL << 4000LL << Plan::Refuse;
    QTest::newRow("206 without a range") << 206 << 5000LL << -1LL << Plan::Refuse;
    QTest::newRow("resume ignored: whole again") << 200 << 5000LL << -1LL << Plan::Restart;
    QTest::newRow("already complete") << 416 << 300001LL << -1LL << Plan::KeepAsIs;
    QTest::newRow("416 with nothing there") << 416 << 0LL << -1LL << Plan::Refuse;
    QTest::newRow("not found") << 404 << 5000LL << -1LL << Plan::Refuse;
    QTest::newRow("server error") << 500 << 0LL << -1LL << Plan::Refuse;
    QTest::newRow("no content") << 204 << 0LL << -1LL << Plan::Restart;
}

void TestDownloader::plan() {
    QFETCH(int, status);
    QFETCH(qint64, existing);
    QFETCH(qint64, rangeStart);
    QFETCH(fennix::Plan, plan);
    const std::optional<long long> start = rangeStart >= 0 ? std::optional<long long>(rangeStart) : std::nullopt;
    QCOMPARE(fennix::PlanFor(status, existing, start), plan);
}

void TestDownloader::lowSpeedFloor_data() {
    QTest::addColumn<QByteArray>("setting");
    QTest::addColumn<bool>("given");  // false: no setting at all
    QTest::addColumn<int>("bytesPerSecond");
    QTest::addColumn<int>("seconds");
    // The default: under 1 KB/s for a minute, which no real video download is.
    QTest::newRow("none") << QByteArray() << false << 1024 << 60;
    QTest::newRow("set") << QByteArray("1000:2") << true << 1000 << 2;
    QTest::newRow("empty") << QByteArray("") << true << 1024 << 60;
    QTest::newRow("one number") << QByteArray("1000") << true << 1024 << 60;
    QTest::newRow("zero") << QByteArray("0:2") << true << 1024 << 60;
    QTest::newRow("negative") << QByteArray("1000:-2") << true << 1024 << 60;
    QTest::newRow("words") << QByteArray("fast:slow") << true << 1024 << 60;
    QTest::newRow("trailing text") << QByteArray("1000:2s") << true << 1024 << 60;
}

void TestDownloader::lowSpeedFloor() {
    QFETCH(QByteArray, setting);
    QFETCH(bool, given);
    QFETCH(int, bytesPerSecond);
    QFETCH(int, seconds);
    const fennix::LowSpeedFloor floor = fennix::LowSpeedFloorFrom(given ? setting.constData() : nullptr);
    QCOMPARE(floor.bytesPerSecond, long(bytesPerSecond));
    QCOMPARE(floor.seconds, long(seconds));
}

void TestDownloader::badCommandLine_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::newRow("no arguments") << QStringList{};
    QTest::newRow("link only") << QStringList{QStringLiteral("http://127.0.0.1:1/video")};
    QTest::newRow("three arguments") << QStringList{QStringLiteral("http://127.0.0.1:1/video"), QStringLiteral("a.wmv"),
                                                    QStringLiteral("b.wmv")};
    QTest::newRow("not an http link") << QStringList{QStringLiteral("ftp://127.0.0.1/video"), QStringLiteral("a.wmv")};
    QTest::newRow("relative link") << QStringList{QStringLiteral("/video"), QStringLiteral("a.wmv")};
    QTest::newRow("empty target") << QStringList{QStringLiteral("http://127.0.0.1:1/video"), QString()};
}

void TestDownloader::badCommandLine() {
    QFETCH(QStringList, arguments);
    TestEnv env;
    QProcess process;
    process.setWorkingDirectory(env.root());
    process.start(BuiltProgram(QStringLiteral("Fennix")), arguments);
    const Outcome outcome = Wait(process);
    QCOMPARE(outcome.exitCode, 2);
    QVERIFY(outcome.err.contains("usage"));
    QCOMPARE(outcome.out, QByteArray());
    QVERIFY(!QFileInfo::exists(env.root() + QStringLiteral("/a.wmv")));
}

QTEST_GUILESS_MAIN(TestDownloader)
#include "tst_downloader.moc"
