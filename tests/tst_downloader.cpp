// The real Fennix process against a small HTTP server on 127.0.0.1 that can
// honour or ignore ranges, hold the body half-way, cut it short or answer 404.
#include "support/TestEnv.h"

#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QProcess>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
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

Outcome RunFennix(const QStringList& arguments) {
    QProcess process;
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
