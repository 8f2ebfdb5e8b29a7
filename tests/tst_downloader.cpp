// The real Fennix process against a small HTTP server on 127.0.0.1 that
// misbehaves as real servers and networks do (ranges ignored, short or
// misplaced, 204 and empty bodies, codings never asked for, bodies without a
// length, cut connections, redirects away, a resource that changes between
// tries), and the downloader's pure decisions as tables.
#include "DownloadSteps.h"
#include "support/TestEnv.h"

#include <QFile>
#include <QFileInfo>
#include <QHash>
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

// A deterministic body in which a shift by any small offset shows; `seed`
// makes another resource.
QByteArray Pattern(qint64 length, int seed = 0) {
    // The buffer starts uninitialized because the loop below writes each of its bytes. A length of
    // 0 gives an empty array.
    QByteArray bytes(length, Qt::Uninitialized);
    // The factor 131 is odd, so 256 neighbouring bytes all differ, and the two shifted terms break
    // the repeats at 256 and at 65536: moving by 256 changes a byte by 17, moving by 65536 by 3.
    // Seed 1 adds 101 to each byte, so at every position it differs from seed 0.
    for (qint64 i = 0; i < length; ++i)
        bytes[i] = char((i * 131 + (i >> 8) * 17 + (i >> 16) * 3 + seed * 101) & 0xFF);
    return bytes;
}

// How the server answers, one field for each way to misbehave; the defaults describe a
// well-behaved server. The rows name just the fields they change, and designated initializers must
// follow the order of declaration, so reordering the fields breaks rows such as the one that sets
// noLength and then stopAfter. For the byte counts -1 means off, because 0 is a usable value. If
// several of the last three are set, send() takes stopAfter first, then trickleAfter, then
// holdAfter.
struct ServeOptions {
    bool honourRange = true;
    bool honourIfRange = true;    // a Range whose If-Range names another version gets the whole body
    bool notFound = false;
    bool noContent = false;       // 204
    bool emptyBody = false;       // 200 with nothing in it
    bool noLength = false;        // no Content-Length: the body ends with the connection
    QByteArray coding = {};       // a Content-Encoding that was never asked for
    qint64 rangeSpan = -1;        // a 206 carries at most this many bytes
    qint64 rangeShift = 0;        // a 206 starts this many bytes before the asked position
    qint64 unsatisfiedTotal = -1; // every Range is answered 416 "bytes */N" with this N
    qint64 stopAfter = -1;        // body bytes sent before the connection is closed
    qint64 holdAfter = -1;        // body bytes sent before waiting for release()
    qint64 trickleAfter = -1;     // body bytes sent at once, then one byte now and then, never the rest
};

// Returns the value of the first header with this name, in any case, or an empty array if there is
// none, so a missing header and an empty one look the same to the caller.
QByteArray HeaderOf(const QByteArray& head, const QByteArray& name) {
    // Splitting at the line feed leaves the carriage return at the end of the line; trimmed()
    // removes it together with the blanks after the colon.
    for (const QByteArray& line : head.split('\n'))
        if (line.toLower().startsWith(name.toLower() + ':')) return line.mid(name.size() + 1).trimmed();
    return {};
}

// Serves `body` at /video (and at "/my%20video"), same-host redirects to it at
// /moved, the redirects in `redirects`, and 404 elsewhere. One request per
// connection; the connection closes after the response.
class RangeHttpServer {
public:
    // Port 0 lets the system choose a free port, which port() then reports. The lambdas hold
    // `this`, so the object has to stay where it was built; Servers keeps its servers behind
    // pointers for that reason. A failed listen() is not reported here but shows in listening().
    explicit RangeHttpServer(QByteArray body, const QHostAddress& address = QHostAddress::LocalHost, quint16 port = 0)
        : m_body(std::move(body)) {
        QObject::connect(&m_server, &QTcpServer::newConnection, &m_server, [this] {
            while (QTcpSocket* socket = m_server.nextPendingConnection()) accept(socket);
        });
        m_server.listen(address, port);
        // This Location is a bare path, so the client has to resolve it against the link it asked
        // for; the redirects to other servers are added later as full URLs.
        redirects.insert("/moved", "/video");
    }

    ServeOptions options;
    QHash<QByteArray, QByteArray> redirects;  // request target → Location
    QList<QByteArray> heads;                  // every request head for the video, in order

    bool listening() const { return m_server.isListening(); }
    quint16 port() const { return m_server.serverPort(); }
    QString url(const QString& path) const {
        // The path goes in last, so that a percent sign followed by digits in it is not taken for
        // a placeholder by a later arg().
        return QStringLiteral("http://%1:%2%3").arg(m_server.serverAddress().toString()).arg(port()).arg(path);
    }
    // The resource changes: another body and validator.
    void setBody(QByteArray body, QByteArray etag) {
        // Requests answered from now on see the new body and ETag together. An If-Range that still
        // names the old ETag then makes respond() send the whole new body, unless honourIfRange is
        // off.
        m_body = std::move(body);
        m_etag = std::move(etag);
    }
    // The list shows the number of requests as well as their ranges: {"bytes=70000-", ""} is a
    // resume followed by a second request for the whole video.
    QStringList ranges() const {  // the Range header of every request for the video ("" when none)
        QStringList out;
        for (const QByteArray& head : heads) out << QString::fromLatin1(HeaderOf(head, "Range"));
        return out;
    }
    // True once send() has parked a response under holdAfter. The QPointer turns null when the
    // socket is deleted, so a client that has gone away no longer counts as held.
    bool held() const { return !m_held.isNull(); }
    void release() {
        if (!m_held) return;
        m_held->write(m_rest);
        // disconnectFromHost() closes the connection after the bytes still waiting have been
        // written, so the rest of the body is not lost.
        m_held->disconnectFromHost();
    }
    void close() { m_server.close(); }

private:
    void accept(QTcpSocket* socket) {
        // The socket belongs to m_server, which would otherwise keep each finished connection
        // until the server itself is destroyed.
        QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        // The head may arrive in several pieces, so it is gathered in a buffer shared with the
        // lambda, which outlives this call.
        auto request = std::make_shared<QByteArray>();
        QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket, request] {
            // Looked up before the new bytes are appended, so that respond() runs once, at the
            // piece that completes the head; bytes that arrive later cause no second response.
            const bool complete = request->contains("\r\n\r\n");
            request->append(socket->readAll());
            if (!complete && request->contains("\r\n\r\n")) respond(socket, request->left(request->indexOf("\r\n\r\n")));
        });
    }

    // Picks the answer in a fixed order: redirects, unknown paths, then the misbehaviours that
    // ignore the Range, and last the Range itself. A change in that order changes what the rows
    // test, since for instance an empty 200 must also answer a resume.
    void respond(QTcpSocket* socket, const QByteArray& head) {
        // The second word of the request line is the target as it was sent, still percent-encoded.
        // A request line without one gives an empty path and so a 404.
        const QByteArray path = head.left(head.indexOf("\r\n")).split(' ').value(1);
        if (redirects.contains(path)) return send(socket, "302 Found", "Location: " + redirects[path] + "\r\n", {});
        if (path != "/video" && path != "/my%20video") return send(socket, "404 Not Found", {}, "<html>404</html>");
        // Recorded after the redirects and unknown paths are dealt with, so a download through
        // /moved counts as one request, and before any failing answer, so a 404 or 204 for the
        // video counts too.
        heads << head;
        if (options.notFound) return send(socket, "404 Not Found", {}, "<html><body>404 Not Found</body></html>");
        if (options.noContent) return send(socket, "204 No Content", {}, {});
        QByteArray headers = "ETag: " + m_etag + "\r\n";
        // Only the header claims a coding; the body stays the plain pattern. A downloader that
        // overlooked the header would store the right bytes and exit without complaint, which is
        // what the gzip rows would catch.
        if (!options.coding.isEmpty()) headers += "Content-Encoding: " + options.coding + "\r\n";
        if (options.emptyBody) return send(socket, "200 OK", headers, {});

        const QByteArray range = HeaderOf(head, "Range");
        const QByteArray ifRange = HeaderOf(head, "If-Range");
        // A Range counts only in the open form "bytes=N-". Any other form, a missing one, or an
        // If-Range that differs from the present ETag gets the whole body with a 200.
        const bool whole = !options.honourRange || !range.startsWith("bytes=") || !range.endsWith('-') ||
                           (options.honourIfRange && !ifRange.isEmpty() && ifRange != m_etag);
        if (whole) return send(socket, "200 OK", headers, m_body);
        const qint64 size = m_body.size();
        // "bytes=5000-" loses its first six characters and the final dash, which leaves 5000.
        const qint64 asked = range.mid(6).chopped(1).toLongLong();
        if (options.unsatisfiedTotal >= 0 || asked >= size) {
            const qint64 total = options.unsatisfiedTotal >= 0 ? options.unsatisfiedTotal : size;
            return send(socket, "416 Range Not Satisfiable", "Content-Range: bytes */" + QByteArray::number(total) + "\r\n",
                        "<html><body>416 Range Not Satisfiable</body></html>");
        }
        // With rangeShift 1000 a request for 70000 is answered from 69000, and the Content-Range
        // says so truthfully. The clamp keeps the start from going below zero.
        const qint64 start = std::max<qint64>(0, asked - options.rangeShift);
        // `end` is exclusive, while the header names the last byte, hence the end - 1 below. With
        // rangeSpan 10000 and a request at 70000, end is 80000 and the header reads "bytes
        // 70000-79999/300001".
        const qint64 end = options.rangeSpan >= 0 ? std::min(size, start + options.rangeSpan) : size;
        send(socket, "206 Partial Content",
             headers + "Content-Range: bytes " + QByteArray::number(start) + '-' + QByteArray::number(end - 1) + '/' +
                 QByteArray::number(size) + "\r\n",
             m_body.mid(start, end - start));
    }

    // Every response leaves through here, redirects and errors included, so noLength and the three
    // byte counts apply to those as well. Two of the branches return early and leave the
    // connection open.
    void send(QTcpSocket* socket, const QByteArray& status, const QByteArray& headers, const QByteArray& body) {
        // A 204 has no body and must not carry a Content-Length, whatever the options say.
        const bool length = !options.noLength && !status.startsWith("204");
        // The length announced is that of the full body even when stopAfter sends less; the gap
        // between the two is how a client can tell a cut connection from a finished download.
        socket->write("HTTP/1.1 " + status + "\r\n" + headers +
                      (length ? "Content-Length: " + QByteArray::number(body.size()) + "\r\n" : QByteArray()) +
                      "Connection: close\r\n\r\n");
        if (options.stopAfter >= 0) {
            socket->write(body.left(options.stopAfter));
        } else if (options.trickleAfter >= 0) {
            socket->write(body.left(options.trickleAfter));
            // As a child of the socket the timer is deleted with it, so the trickle ends when the
            // client hangs up.
            auto* timer = new QTimer(socket);
            // The position is shared with the lambda, since it has to live on between timeouts
            // after send() has returned.
            auto next = std::make_shared<qint64>(options.trickleAfter);
            QObject::connect(timer, &QTimer::timeout, socket, [socket, body, next] {
                // The bound stops one byte before the end, so the announced length is never
                // reached and the client cannot finish by patience.
                if (*next < body.size() - 1) socket->write(body.mid((*next)++, 1));
            });
            // One byte each 100 ms is about 10 bytes per second, far below the 1000 that
            // tricklingPeerIsGivenUp() sets as the floor.
            timer->start(100);
            return;
        } else if (options.holdAfter >= 0) {
            socket->write(body.left(options.holdAfter));
            // The rest and the socket are kept for release(). There is room for one held response:
            // a second one would replace the first.
            m_rest = body.mid(options.holdAfter);
            m_held = socket;
            return;
        } else {
            socket->write(body);
        }
        // Reached after a whole body and after one cut by stopAfter. The close happens once the
        // written bytes are out, so the client gets exactly stopAfter bytes of the body and then
        // the end of the connection.
        socket->disconnectFromHost();
    }

    QByteArray m_body;
    QByteArray m_etag = "\"v1\"";
    QTcpServer m_server;
    QPointer<QTcpSocket> m_held;
    QByteArray m_rest;
};

// The video's server, and two more that serve the same video where a redirect
// must never lead: another host (127.0.0.2) at the same port, and the same
// host at another port.
struct Servers {
    std::unique_ptr<RangeHttpServer> video, otherHost, otherPort;
};

// Returns the three servers with the redirects between them in place. After 20 failed attempts
// otherHost is not listening, which the caller has to check.
Servers StartServers(const QByteArray& body) {
    Servers s;
    // The system picks the first server's port, and that same number may be taken on 127.0.0.2.
    // Each further attempt therefore starts a new first server on another port before trying the
    // second one again.
    for (int attempt = 0; attempt < 20 && !(s.otherHost && s.otherHost->listening()); ++attempt) {
        s.video = std::make_unique<RangeHttpServer>(body);
        s.otherHost = std::make_unique<RangeHttpServer>(body, QHostAddress(QStringLiteral("127.0.0.2")), s.video->port());
    }
    s.otherPort = std::make_unique<RangeHttpServer>(body);
    // Added after the loop, because each attempt replaces the first server and with it the
    // redirects it held.
    s.video->redirects.insert("/to-other-host", s.otherHost->url(QStringLiteral("/video")).toLatin1());
    s.video->redirects.insert("/to-other-port", s.otherPort->url(QStringLiteral("/video")).toLatin1());
    return s;
}

// What a finished process left behind. An exit code of -1 stands for a crash or a kill, and no
// test expects it, so neither can pass for an ordinary failure.
struct Outcome {
    int exitCode = -1;
    QByteArray out, err;
};

// Waits with the event loop running, so the server in this thread keeps serving.
Outcome Wait(QProcess& process) {
    // The spy is in place before the state is looked at, and no events run between the two, so the
    // end of the process cannot slip by unseen. A process that has already ended is not waited
    // for, since its signal would not come again.
    QSignalSpy finished(&process, &QProcess::finished);
    if (process.state() != QProcess::NotRunning && !finished.wait(60000)) {
        // A downloader that hangs is killed after a minute. It then counts as crashed and gives
        // -1, so the test fails instead of blocking the whole run.
        process.kill();
        process.waitForFinished();
    }
    return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1, process.readAllStandardOutput(),
            process.readAllStandardError()};
}

// Runs the downloader to its end and returns its outcome. The arguments go to the process as they
// are, without a shell, so blanks and signs such as & in a link or file name need no quoting. The
// environment reaches the child only.
Outcome RunFennix(const QStringList& arguments, const QProcessEnvironment& environment = QProcessEnvironment::systemEnvironment()) {
    QProcess process;
    process.setProcessEnvironment(environment);
    process.start(BuiltProgram(QStringLiteral("Fennix")), arguments);
    return Wait(process);
}

// A file that cannot be opened reads as empty, so callers that must tell the two apart check the
// file's existence or size as well.
QByteArray ReadFile(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void WriteFile(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    // A failed check here marks the test as failed but returns from this helper alone; the calling
    // test goes on.
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(file.write(bytes), bytes.size());
}

// A response head as the downloader reads it, line by line.
fennix::ResponseHead HeadOf(const QByteArray& lines) {
    fennix::ResponseHead head;
    // Each piece keeps its line feed, and a last piece without one is passed on too, which the row
    // "head not ended" comes close to: its head stops after a complete line but before the blank
    // one.
    for (qsizetype at = 0; at < lines.size();) {
        const qsizetype end = lines.indexOf('\n', at);
        const qsizetype next = end < 0 ? lines.size() : end + 1;
        fennix::TakeHeadLine(head, std::string_view(lines.constData() + at, size_t(next - at)));
        at = next;
    }
    return head;
}

// Turns a table cell into an optional: -1, or any negative number, means no value, while 0 is a
// real value.
std::optional<long long> Maybe(qint64 value) {
    return value >= 0 ? std::optional<long long>(value) : std::nullopt;
}

// Large enough that all three terms of Pattern() take part (300000 >> 16 is 4), and no multiple of
// 1024, so a download in such blocks ends with a short one.
constexpr qint64 VideoSize = 300001;
// Differs from 0 on purpose: 0 is a target that exists and is empty.
constexpr qint64 Absent = -1;

} // namespace

// Lets the type travel through a test table, where cells are stored as QVariant. The macro has to
// stand outside any namespace and before the first addColumn() that uses the type.
Q_DECLARE_METATYPE(ServeOptions)
Q_DECLARE_METATYPE(fennix::Plan)

class TestDownloader : public QObject {
    Q_OBJECT

private slots:
    // Qt Test runs the private slots in this order. A slot ending in _data fills the table for the
    // slot of the same name without the ending, which then runs once for each row; a slot without
    // a table runs once.
    void download_data();
    void download();
    void resourceChangedBetweenTries_data();
    void resourceChangedBetweenTries();
    void targetIsALink_data();
    void targetIsALink();
    void fileGrowsWhileDownloading();
    void tricklingPeerIsGivenUp();
    void contentRange_data();
    void contentRange();
    void head_data();
    void head();
    void plan_data();
    void plan();
    void exitAfterBody_data();
    void exitAfterBody();
    void encodeLink_data();
    void encodeLink();
    void sameService_data();
    void sameService();
    void lowSpeedFloor_data();
    void lowSpeedFloor();
    void badCommandLine_data();
    void badCommandLine();
};

// The cells of a row must follow the order of the columns and match their types exactly, which Qt
// Test checks at run time. That is why the numbers carry LL for the qint64 columns and the exit
// codes are cast to int.
void TestDownloader::download_data() {
    QTest::addColumn<QString>("path");
    QTest::addColumn<qint64>("before");  // bytes of the video already in the target, or Absent
    QTest::addColumn<ServeOptions>("serve");
    QTest::addColumn<bool>("serverDown");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<qint64>("after");  // bytes of the video in the target afterwards, or Absent
    QTest::addColumn<QStringList>("ranges"); // the Range header of each request for the video ("" for none)

    using namespace fennix;
    const QString v = QStringLiteral("/video");
    // One request without a Range. An empty QStringList() is something else: no request for the
    // video arrived at all.
    const QStringList none{QString()};
    // from(5000) gives the single entry "bytes=5000-".
    const auto from = [](qint64 at) { return QStringList{QStringLiteral("bytes=%1-").arg(at)}; };
    // A resume that is given up, then a second request without a Range: thenWhole(70000) gives
    // {"bytes=70000-", ""}.
    const auto thenWhole = [&](qint64 at) { return from(at) << QString(); };
    QTest::newRow("whole download") << v << Absent << ServeOptions{} << false << int(ExitDone) << VideoSize << none;
    QTest::newRow("redirect to the same host and port followed")
        << QStringLiteral("/moved") << Absent << ServeOptions{} << false << int(ExitDone) << VideoSize << none;
    // The refusing rows expect no request for the video on the first server, because its redirect
    // answer is not recorded, and no file at the target.
    QTest::newRow("redirect to another host refused")
        << QStringLiteral("/to-other-host") << Absent << ServeOptions{} << false << int(ExitFailed) << Absent << QStringList();
    QTest::newRow("redirect to another port refused")
        << QStringLiteral("/to-other-port") << Absent << ServeOptions{} << false << int(ExitFailed) << Absent << QStringList();
    // The server compares the target literally with "/my%20video", so this row passes only if the
    // blank was encoded on the way.
    QTest::newRow("blank in the link") << QStringLiteral("/my video") << Absent << ServeOptions{} << false << int(ExitDone)
                                       << VideoSize << none;
    QTest::newRow("empty target starts afresh") << v << 0LL << ServeOptions{} << false << int(ExitDone) << VideoSize << none;
    QTest::newRow("resume, range honoured")
        << v << 123457LL << ServeOptions{} << false << int(ExitDone) << VideoSize << from(123457);
    // The answer is a 200 with the whole body, which has to replace the partial. Appending it
    // would give 123457 + 300001 = 423458 bytes.
    QTest::newRow("resume, range ignored")
        << v << 123457LL << ServeOptions{.honourRange = false} << false << int(ExitDone) << VideoSize << from(123457);
    QTest::newRow("resume of a complete file: 416 of its length")
        << v << VideoSize << ServeOptions{} << false << int(ExitDone) << VideoSize << from(VideoSize);
    QTest::newRow("404, fresh") << v << Absent << ServeOptions{.notFound = true} << false << int(ExitFailed) << Absent << none;
    QTest::newRow("404 on resume keeps the partial")
        << v << 5000LL << ServeOptions{.notFound = true} << false << int(ExitFailed) << 5000LL << from(5000);
    // The answer announces 300001 bytes and delivers 70000. Those stay in the target for a later
    // resume, yet the exit code reports a failure.
    QTest::newRow("cut short") << v << Absent << ServeOptions{.stopAfter = 70000} << false << int(ExitFailed) << 70000LL << none;
    // The 5000 bytes already there and the 70000 that arrive make 75000.
    QTest::newRow("cut short on resume keeps both parts")
        << v << 5000LL << ServeOptions{.stopAfter = 70000} << false << int(ExitFailed) << 75000LL << from(5000);
    QTest::newRow("server down, fresh") << v << Absent << ServeOptions{} << true << int(ExitFailed) << Absent << QStringList();
    QTest::newRow("server down keeps the partial")
        << v << 5000LL << ServeOptions{} << true << int(ExitFailed) << 5000LL << QStringList();

    // What a server that misbehaves answers.
    QTest::newRow("no length, closed at 70,000: ended, length unknown")
        << v << Absent << ServeOptions{.noLength = true, .stopAfter = 70000} << false << int(ExitUnannounced) << 70000LL
        << none;
    // The answer is a valid 206 and its body arrives in full, but 70000 + 10000 = 80000 falls
    // short of the total of 300001 that it names.
    QTest::newRow("resume answered with a part short of the total")
        << v << 70000LL << ServeOptions{.rangeSpan = 10000} << false << int(ExitFailed) << 80000LL << from(70000);
    // A total of 1000 cannot belong to a partial of 70000 bytes. The second request has no Range,
    // so the server's 416 does not apply to it and the whole video arrives.
    QTest::newRow("resume answered 416 of another length: afresh")
        << v << 70000LL << ServeOptions{.unsatisfiedTotal = 1000} << false << int(ExitDone) << VideoSize << thenWhole(70000);
    QTest::newRow("204, fresh") << v << Absent << ServeOptions{.noContent = true} << false << int(ExitFailed) << Absent
                                << none;
    QTest::newRow("204 on resume keeps the partial")
        << v << 70000LL << ServeOptions{.noContent = true} << false << int(ExitFailed) << 70000LL << from(70000);
    QTest::newRow("empty 200, fresh") << v << Absent << ServeOptions{.emptyBody = true} << false << int(ExitFailed)
                                      << Absent << none;
    QTest::newRow("empty 200 on resume keeps the partial")
        << v << 70000LL << ServeOptions{.emptyBody = true} << false << int(ExitFailed) << 70000LL << from(70000);
    // Without a Content-Length the head alone does not show that the body is empty, so the partial
    // must survive until the first byte has really arrived.
    QTest::newRow("empty 200 without a length on resume keeps the partial")
        << v << 70000LL << ServeOptions{.emptyBody = true, .noLength = true} << false << int(ExitFailed) << 70000LL
        << from(70000);
    QTest::newRow("gzip never asked for") << v << Absent << ServeOptions{.coding = "gzip"} << false << int(ExitFailed)
                                          << Absent << none;
    QTest::newRow("gzip on resume keeps the partial")
        << v << 70000LL << ServeOptions{.coding = "gzip"} << false << int(ExitFailed) << 70000LL << from(70000);
    // The answer starts at 69000. Appended at 70000 it would repeat 1000 bytes in the middle of
    // the file, which the pattern would show.
    QTest::newRow("206 that does not start where asked: afresh")
        << v << 70000LL << ServeOptions{.rangeShift = 1000} << false << int(ExitDone) << VideoSize << thenWhole(70000);
}

void TestDownloader::download() {
    QFETCH(QString, path);
    QFETCH(qint64, before);
    QFETCH(ServeOptions, serve);
    QFETCH(bool, serverDown);
    QFETCH(int, exitCode);
    QFETCH(qint64, after);
    QFETCH(QStringList, ranges);

    TestEnv env;
    const QByteArray video = Pattern(VideoSize);
    Servers servers = StartServers(video);
    // Without the second host a redirect to it would fail for lack of a listener, and the row that
    // expects a refusal would pass for the wrong reason.
    QVERIFY(servers.otherHost->listening());
    RangeHttpServer& server = *servers.video;
    server.options = serve;
    if (serverDown) server.close();
    const QString target = env.root() + QStringLiteral("/code=1234type=1.wmv");
    // A `before` of 0 still creates the file, empty; only Absent leaves the target missing.
    if (before != Absent) WriteFile(target, video.left(before));

    const Outcome outcome = RunFennix({server.url(path), target});

    QCOMPARE(outcome.exitCode, exitCode);
    QCOMPARE(outcome.out, QByteArray());
    // A failure has to say something on the error output. Every other end, the unannounced length
    // included, must leave it empty.
    if (exitCode == fennix::ExitFailed) QVERIFY(!outcome.err.isEmpty());
    else QCOMPARE(outcome.err, QByteArray());
    // Checked apart from the contents, so that a failed fresh download may not leave even an empty
    // file behind.
    QCOMPARE(QFileInfo::exists(target), after != Absent);
    if (after != Absent) {
        const QByteArray written = ReadFile(target);
        // Compared first, so that a wrong length is reported as two numbers before the contents
        // are looked at.
        QCOMPARE(written.size(), after);
        QVERIFY(written == video.left(after)); // QCOMPARE would print 300 kB on failure
    }
    // The whole list is compared, so a superfluous retry fails the test just as a wrong Range
    // does.
    QCOMPARE(server.ranges(), ranges);
    for (const QByteArray& head : server.heads) QCOMPARE(HeaderOf(head, "Accept-Encoding"), QByteArray("identity"));
    // Both redirects lead to /video on these servers, so a redirect that was followed would have
    // left a head here.
    QCOMPARE(servers.otherHost->heads.size(), 0);
    QCOMPARE(servers.otherPort->heads.size(), 0);
}

void TestDownloader::resourceChangedBetweenTries_data() {
    QTest::addColumn<qint64>("newSize");  // 0: the resource stays as it was
    QTest::addColumn<bool>("honourIfRange");
    QTest::addColumn<QStringList>("ranges");  // of the second try
    const QStringList resumed{QStringLiteral("bytes=70000-")};
    const QStringList afresh{QStringLiteral("bytes=70000-"), QString()};
    QTest::newRow("unchanged: resumed") << 0LL << true << resumed;
    // One ranged request is enough: the If-Range names "v1", the server now has "v2" and answers
    // 200 with the whole new body.
    QTest::newRow("changed, If-Range honoured: the whole new one") << 400000LL << true << resumed;
    // The server answers the Range with "bytes 70000-399999/400000". The total contradicts the
    // 300001 kept from the first try, so the downloader has to ask again for the whole.
    QTest::newRow("changed, If-Range ignored, another total: afresh") << 400000LL << false << afresh;
    // Position and total both fit the partial here, so the changed ETag is the one sign that the
    // bytes belong to another video.
    QTest::newRow("changed, If-Range ignored, same length: afresh") << VideoSize << false << afresh;
}

// Each try is a new downloader: the first answer's total and validator stay
// with the partial, so a retry against a changed resource never joins two
// videos into one file.
void TestDownloader::resourceChangedBetweenTries() {
    QFETCH(qint64, newSize);
    QFETCH(bool, honourIfRange);
    QFETCH(QStringList, ranges);
    TestEnv env;
    const QByteArray first = Pattern(VideoSize);
    RangeHttpServer server(first);
    // Cuts the first try at 70000 bytes, which leaves a partial for the second try to find.
    server.options.stopAfter = 70000;
    const QString target = env.root() + QStringLiteral("/code=1234type=1.wmv");
    QCOMPARE(RunFennix({server.url(QStringLiteral("/video")), target}).exitCode, int(fennix::ExitFailed));
    QCOMPARE(QFileInfo(target).size(), 70000LL);

    // Seed 1 makes every byte differ from the first video, so a file joined from both could not
    // equal either, even when the lengths are the same.
    const QByteArray second = newSize > 0 ? Pattern(newSize, 1) : first;
    if (newSize > 0) server.setBody(second, "\"v2\"");
    // Replaces all options, which also switches stopAfter off again; otherwise the second try
    // would be cut as well.
    server.options = ServeOptions{.honourIfRange = honourIfRange};
    // Leaves only the requests of the second try for the checks below.
    server.heads.clear();
    const Outcome outcome = RunFennix({server.url(QStringLiteral("/video")), target});

    QCOMPARE(outcome.exitCode, int(fennix::ExitDone));
    QCOMPARE(outcome.err, QByteArray());
    QVERIFY(ReadFile(target) == second);
    QCOMPARE(server.ranges(), ranges);
    // The first process has ended, so an If-Range with "v1" shows that the validator was stored on
    // disk and read back. value(0) gives an empty head if no request came, and the comparison then
    // fails without an access past the end.
    QCOMPARE(HeaderOf(server.heads.value(0), "If-Range"), QByteArray("\"v1\""));
}

void TestDownloader::targetIsALink_data() {
    QTest::addColumn<bool>("dangling");
    QTest::newRow("link to a file") << false;
    QTest::newRow("dangling link") << true;
}

// A link planted at the target's name in a shared save folder must not make
// the downloader write where it points.
void TestDownloader::targetIsALink() {
    QFETCH(bool, dangling);
    TestEnv env;
    RangeHttpServer server(Pattern(VideoSize));
    const QString elsewhere = env.root() + QStringLiteral("/elsewhere");
    // In the dangling row nothing exists at `elsewhere`, so opening the link for writing could
    // create a file there.
    if (!dangling) WriteFile(elsewhere, "keep me");
    const QString target = env.root() + QStringLiteral("/outD2.wmv");
    QVERIFY(QFile::link(elsewhere, target));

    const Outcome outcome = RunFennix({server.url(QStringLiteral("/video")), target});

    QCOMPARE(outcome.exitCode, int(fennix::ExitFailed));
    QVERIFY(!outcome.err.isEmpty());
    // The link has to remain a link: replacing it with an ordinary file would also count as a
    // failure.
    QVERIFY(QFileInfo(target).isSymLink());
    // `elsewhere` must exist afterwards exactly when it existed before.
    QCOMPARE(QFileInfo::exists(elsewhere), !dangling);
    if (!dangling) QCOMPARE(ReadFile(elsewhere), QByteArray("keep me"));
    // The refusal comes before the network is used, so the server has seen no request for the
    // video.
    QCOMPARE(server.heads.size(), 0);
}

// The player starts playing before the download ends, so every piece has to
// reach the file at once, not when the process exits.
void TestDownloader::fileGrowsWhileDownloading() {
    TestEnv env;
    const QByteArray video = Pattern(VideoSize);
    RangeHttpServer server(video);
    // The server sends 100000 bytes and then waits, so the test can look at the file in the middle
    // of a download for as long as it needs.
    server.options.holdAfter = 100000;
    const QString target = env.root() + QStringLiteral("/outD1.wmv");

    // Started by hand, because RunFennix() returns only after the process has ended, and here that
    // takes the release() below.
    QProcess process;
    process.start(BuiltProgram(QStringLiteral("Fennix")), {server.url(QStringLiteral("/video")), target});
    // The QTRY macros run the event loop between their attempts, which the server in this thread
    // needs to accept and answer the request.
    QTRY_VERIFY_WITH_TIMEOUT(server.held(), 30000);
    // The expression is evaluated anew at each attempt, so each one builds a fresh QFileInfo and
    // sees the present size, not a cached one.
    QTRY_COMPARE_WITH_TIMEOUT(QFileInfo(target).size(), 100000LL, 30000);
    // The process still runs, so the bytes found in the file were not written by an orderly exit.
    QCOMPARE(process.state(), QProcess::Running);
    QVERIFY(ReadFile(target) == video.left(100000));

    // Sends the remaining 200001 bytes and closes the connection, after which the downloader can
    // finish.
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
    // After the first 20000 bytes about 10 follow per second, so the 280000 the server is prepared
    // to trickle would take more than seven hours. Without a floor the run would end at the limit
    // in Wait() with -1.
    server.options.trickleAfter = 20000;
    const QString target = env.root() + QStringLiteral("/outD1.wmv");
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // Below 1000 bytes per second for 2 seconds counts as given up; the format is bytes per
    // second, a colon, then seconds, as lowSpeedFloor_data() shows.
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

// The columns first, last and total matter only in rows with `read` true; in the refused ones they
// are filler.
void TestDownloader::contentRange_data() {
    QTest::addColumn<QByteArray>("value");
    QTest::addColumn<bool>("read");
    QTest::addColumn<qint64>("first");  // -1: none
    QTest::addColumn<qint64>("last");
    QTest::addColumn<qint64>("total");
    // The last position is inclusive, so a range up to the end stops at 300000 for a total of
    // 300001.
    QTest::newRow("plain") << QByteArray("bytes 5000-300000/300001") << true << 5000LL << 300000LL << 300001LL;
    QTest::newRow("any case, blanks") << QByteArray("\t BYTES \t0-9/10 ") << true << 0LL << 9LL << 10LL;
    QTest::newRow("total unknown") << QByteArray("bytes 7-9/*") << true << 7LL << 9LL << -1LL;
    // The form a 416 uses: no range, just the length of the resource.
    QTest::newRow("unsatisfied") << QByteArray("bytes */300001") << true << -1LL << -1LL << 300001LL;
    QTest::newRow("nothing known") << QByteArray("bytes */*") << false << -1LL << -1LL << -1LL;
    QTest::newRow("other unit") << QByteArray("items 1-2/3") << false << -1LL << -1LL << -1LL;
    QTest::newRow("no blank after the unit") << QByteArray("bytes0-9/10") << false << -1LL << -1LL << -1LL;
    QTest::newRow("no dash") << QByteArray("bytes 12/20") << false << -1LL << -1LL << -1LL;
    QTest::newRow("no total") << QByteArray("bytes 0-9") << false << -1LL << -1LL << -1LL;
    QTest::newRow("backwards") << QByteArray("bytes 9-7/10") << false << -1LL << -1LL << -1LL;
    // Ten bytes are numbered 0 to 9, so a last position of 10 lies one past the end.
    QTest::newRow("past the total") << QByteArray("bytes 0-10/10") << false << -1LL << -1LL << -1LL;
    QTest::newRow("negative") << QByteArray("bytes -5-9/10") << false << -1LL << -1LL << -1LL;
    QTest::newRow("signed total") << QByteArray("bytes 0-9/+10") << false << -1LL << -1LL << -1LL;
    // The first number does not fit into 64 bits and has to be refused, not wrapped or cut to some
    // other position.
    QTest::newRow("too large") << QByteArray("bytes 99999999999999999999-1/2") << false << -1LL << -1LL << -1LL;
}

void TestDownloader::contentRange() {
    QFETCH(QByteArray, value);
    QFETCH(bool, read);
    QFETCH(qint64, first);
    QFETCH(qint64, last);
    QFETCH(qint64, total);
    const std::optional<fennix::ContentRange> range =
        fennix::ReadContentRange(std::string_view(value.constData(), size_t(value.size())));
    QCOMPARE(range.has_value(), read);
    // A refused value has no fields to compare, and reading through the empty optional would be
    // undefined.
    if (!range) return;
    QCOMPARE(range->first, Maybe(first));
    QCOMPARE(range->last, Maybe(last));
    QCOMPARE(range->total, Maybe(total));
}

void TestDownloader::head_data() {
    QTest::addColumn<QByteArray>("lines");
    QTest::addColumn<int>("status");
    QTest::addColumn<bool>("complete");
    QTest::addColumn<qint64>("length");  // -1: none
    QTest::addColumn<QByteArray>("validator");
    const QByteArray date = "Last-Modified: Tue, 15 Nov 1994 12:45:26 GMT\r\n";
    // The ETag wins although the date stands before it, so the choice does not depend on the order
    // of the headers. The length is read despite the mixed case and the extra blanks.
    QTest::newRow("strong ETag first") << "HTTP/1.1 200 OK\r\ncontent-LENGTH:  300001 \r\n" + date +
                                              "ETag: \"v1\"\r\n\r\n"
                                       << 200 << true << 300001LL << QByteArray("\"v1\"");
    // HTTP allows only strong validators in If-Range, so a W/ ETag is passed over in favour of the
    // date.
    QTest::newRow("weak ETag: the date") << "HTTP/1.1 200 OK\r\nETag: W/\"v1\"\r\n" + date + "\r\n" << 200 << true << -1LL
                                         << QByteArray("Tue, 15 Nov 1994 12:45:26 GMT");
    QTest::newRow("no validator") << QByteArray("HTTP/2 206\r\nContent-Range: bytes 0-0/1\r\n\r\n") << 206 << true << -1LL
                                  << QByteArray();
    // The validator goes back to the server inside a request header, so one with a control byte is
    // treated as if there were none.
    QTest::newRow("control byte in the ETag") << QByteArray("HTTP/1.1 200 OK\r\nETag: \"a\x01\"\r\n\r\n") << 200 << true
                                              << -1LL << QByteArray();
    // Each status line begins a new head: neither the status nor the ETag of the 100 may remain in
    // the final answer.
    QTest::newRow("after an interim answer")
        << QByteArray("HTTP/1.1 100 Continue\r\nETag: \"old\"\r\n\r\nHTTP/1.1 204 No Content\r\n\r\n") << 204 << true
        << -1LL << QByteArray();
    // An interim answer ends with a blank line too, but the head is not complete until the final
    // answer has arrived.
    QTest::newRow("interim answer alone") << QByteArray("HTTP/1.1 103 Early Hints\r\n\r\n") << 103 << false << -1LL
                                          << QByteArray();
    // The length is already known before the blank line; only `complete` tells whether more
    // headers may follow.
    QTest::newRow("head not ended") << QByteArray("HTTP/1.1 200 OK\r\nContent-Length: 5\r\n") << 200 << false << 5LL
                                    << QByteArray();
    QTest::newRow("bad length") << QByteArray("HTTP/1.1 200 OK\r\nContent-Length: -5\r\n\r\n") << 200 << true << -1LL
                                << QByteArray();
    // A status has three digits. With 2000 the line is not accepted, so the status stays 0 and
    // even the blank line does not complete the head.
    QTest::newRow("bad status") << QByteArray("HTTP/1.1 2000 OK\r\n\r\n") << 0 << false << -1LL << QByteArray();
}

void TestDownloader::head() {
    QFETCH(QByteArray, lines);
    QFETCH(int, status);
    QFETCH(bool, complete);
    QFETCH(qint64, length);
    QFETCH(QByteArray, validator);
    const fennix::ResponseHead head = HeadOf(lines);
    QCOMPARE(head.status, long(status));
    QCOMPARE(head.complete, complete);
    QCOMPARE(head.contentLength, Maybe(length));
    QCOMPARE(QByteArray::fromStdString(fennix::ValidatorOf(head)), validator);
}

void TestDownloader::plan_data() {
    QTest::addColumn<QByteArray>("lines");  // the response head
    QTest::addColumn<qint64>("length");     // of the partial
    QTest::addColumn<qint64>("total");      // kept with it, -1: none
    QTest::addColumn<QByteArray>("validator");  // kept with it
    QTest::addColumn<fennix::Plan>("plan");
    using fennix::Plan;
    // Builds a 206 head around a Content-Range. `more` takes further header lines, each with its
    // own line end; the final "\r\n" is the blank line that completes the head.
    const auto part = [](const char* range, const QByteArray& more = {}) {
        return "HTTP/1.1 206 Partial Content\r\nContent-Range: bytes " + QByteArray(range) + "\r\n" + more + "\r\n";
    };
    const QByteArray whole = "HTTP/1.1 200 OK\r\nContent-Length: 300001\r\n\r\n";
    QTest::newRow("fresh 200") << whole << 0LL << -1LL << QByteArray() << Plan::Rewrite;
    QTest::newRow("200 of unknown length") << QByteArray("HTTP/1.1 200 OK\r\n\r\n") << 0LL << -1LL << QByteArray()
                                           << Plan::Rewrite;
    QTest::newRow("resume honoured") << part("5000-300000/300001") << 5000LL << -1LL << QByteArray() << Plan::Append;
    QTest::newRow("resume with the same total and ETag")
        << part("5000-300000/300001", "ETag: \"v1\"\r\n") << 5000LL << 300001LL << QByteArray("\"v1\"") << Plan::Append;
    // An unknown total cannot contradict the 300001 kept with the partial, so the matching
    // position is enough.
    QTest::newRow("resume, total unknown") << part("5000-9999/*") << 5000LL << 300001LL << QByteArray() << Plan::Append;
    QTest::newRow("resume at another place") << part("4000-300000/300001") << 5000LL << -1LL << QByteArray()
                                             << Plan::StartAfresh;
    QTest::newRow("206 without a range") << QByteArray("HTTP/1.1 206 Partial Content\r\n\r\n") << 5000LL << -1LL
                                         << QByteArray() << Plan::StartAfresh;
    // No Range was sent, so there is none to drop for a second try; asking again would repeat the
    // same request. That is why the plan is Refuse here and StartAfresh in the row before.
    QTest::newRow("206 not asked for") << part("0-9/10") << 0LL << -1LL << QByteArray() << Plan::Refuse;
    QTest::newRow("changed total") << part("70000-399999/400000") << 70000LL << 300001LL << QByteArray()
                                   << Plan::StartAfresh;
    // The total is the same as before, so the ETag alone decides.
    QTest::newRow("changed ETag") << part("70000-300000/300001", "ETag: \"v2\"\r\n") << 70000LL << 300001LL
                                  << QByteArray("\"v1\"") << Plan::StartAfresh;
    QTest::newRow("changed date")
        << part("70000-300000/300001", "Last-Modified: Wed, 16 Nov 1994 12:45:26 GMT\r\n") << 70000LL << 300001LL
        << QByteArray("Tue, 15 Nov 1994 12:45:26 GMT") << Plan::StartAfresh;
    QTest::newRow("resume ignored: whole again") << whole << 5000LL << 300001LL << QByteArray("\"v1\"") << Plan::Rewrite;
    // The total equals both the length of the file and the total kept with it, so nothing is
    // missing.
    QTest::newRow("already complete") << QByteArray("HTTP/1.1 416 Range Not Satisfiable\r\nContent-Range: bytes */300001\r\n\r\n")
                                      << 300001LL << 300001LL << QByteArray() << Plan::KeepAsIs;
    QTest::newRow("416 of another length") << QByteArray("HTTP/1.1 416 X\r\nContent-Range: bytes */1000\r\n\r\n") << 70000LL
                                           << -1LL << QByteArray() << Plan::StartAfresh;
    // The file's length fits the 416, but the partial came from a video of 300001 bytes. The
    // resource now has 70000, so the match is a coincidence and the file is not complete.
    QTest::newRow("416 of the file's length, not the first total")
        << QByteArray("HTTP/1.1 416 X\r\nContent-Range: bytes */70000\r\n\r\n") << 70000LL << 300001LL << QByteArray()
        << Plan::StartAfresh;
    QTest::newRow("416 without a total") << QByteArray("HTTP/1.1 416 X\r\n\r\n") << 70000LL << -1LL << QByteArray()
                                         << Plan::StartAfresh;
    QTest::newRow("416 with nothing asked") << QByteArray("HTTP/1.1 416 X\r\nContent-Range: bytes */0\r\n\r\n") << 0LL
                                            << -1LL << QByteArray() << Plan::Refuse;
    QTest::newRow("no content") << QByteArray("HTTP/1.1 204 No Content\r\n\r\n") << 0LL << -1LL << QByteArray()
                                << Plan::Refuse;
    QTest::newRow("no content on resume") << QByteArray("HTTP/1.1 204 No Content\r\n\r\n") << 5000LL << -1LL
                                          << QByteArray() << Plan::Refuse;
    // Rewrite would empty the target for a body that brings nothing, so the partial of 5000 bytes
    // would be lost.
    QTest::newRow("empty 200") << QByteArray("HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n") << 5000LL << -1LL
                               << QByteArray() << Plan::Refuse;
    QTest::newRow("gzip") << QByteArray("HTTP/1.1 200 OK\r\nContent-Encoding: gzip\r\n\r\n") << 0LL << -1LL
                          << QByteArray() << Plan::Refuse;
    // Identity means that no coding was applied, and the name is compared in any case.
    QTest::newRow("identity named") << QByteArray("HTTP/1.1 200 OK\r\nContent-Encoding: Identity\r\n\r\n") << 0LL << -1LL
                                    << QByteArray() << Plan::Rewrite;
    // Position and total would allow an append, but coded bytes must not be joined to plain ones,
    // so the coding is judged before them.
    QTest::newRow("coded part") << part("5000-9999/10000", "Content-Encoding: br\r\n") << 5000LL << -1LL << QByteArray()
                                << Plan::Refuse;
    QTest::newRow("redirect") << QByteArray("HTTP/1.1 302 Found\r\nLocation: /video\r\n\r\n") << 5000LL << -1LL
                              << QByteArray() << Plan::Follow;
    QTest::newRow("redirect without a Location") << QByteArray("HTTP/1.1 301 Moved\r\n\r\n") << 0LL << -1LL
                                                 << QByteArray() << Plan::Refuse;
    // A 304 is in the 3xx range but is no redirect, so the Location must not be followed.
    QTest::newRow("not modified") << QByteArray("HTTP/1.1 304 Not Modified\r\nLocation: /x\r\n\r\n") << 5000LL << -1LL
                                  << QByteArray() << Plan::Refuse;
    QTest::newRow("not found") << QByteArray("HTTP/1.1 404 Not Found\r\n\r\n") << 5000LL << -1LL << QByteArray()
                               << Plan::Refuse;
    QTest::newRow("server error") << QByteArray("HTTP/1.1 500 Oops\r\n\r\n") << 0LL << -1LL << QByteArray()
                                  << Plan::Refuse;
}

void TestDownloader::plan() {
    QFETCH(QByteArray, lines);
    QFETCH(qint64, length);
    QFETCH(qint64, total);
    QFETCH(QByteArray, validator);
    QFETCH(fennix::Plan, plan);
    const fennix::ResponseHead head = HeadOf(lines);
    // Guards the table: a row whose head lacks the blank line would otherwise test a plan made
    // from half an answer.
    QVERIFY(head.complete);
    const fennix::Partial partial{length, Maybe(total), validator.toStdString()};
    // The last argument says whether a Range was asked for. The downloader asks for one when the
    // target holds some bytes, as the download() rows show, so here it follows from the length.
    const fennix::Decision decision = fennix::PlanFor(head, partial, length > 0);
    QCOMPARE(decision.plan, plan);
    // A reason belongs to these two plans and to no other: an unexplained refusal fails the check,
    // and so does a reason given for an ordinary append.
    const bool explained = plan == fennix::Plan::Refuse || plan == fennix::Plan::StartAfresh;
    QCOMPARE(!decision.why.empty(), explained);
}

// `length` is the size of the file after the body, `received` the part of it that this answer
// brought.
void TestDownloader::exitAfterBody_data() {
    QTest::addColumn<qint64>("total");  // -1: never announced
    QTest::addColumn<qint64>("length");
    QTest::addColumn<qint64>("received");
    QTest::addColumn<int>("exitCode");
    using namespace fennix;
    QTest::newRow("whole") << 300001LL << 300001LL << 300001LL << int(ExitDone);
    // A partial of 70000 bytes and 230001 new ones make 300001, so the file's length is held
    // against the total, not the bytes received.
    QTest::newRow("resumed to the total") << 300001LL << 300001LL << 230001LL << int(ExitDone);
    QTest::newRow("short of the total") << 300001LL << 80000LL << 10000LL << int(ExitFailed);
    QTest::newRow("beyond the total") << 300001LL << 300002LL << 300002LL << int(ExitFailed);
    QTest::newRow("no length announced") << -1LL << 70000LL << 70000LL << int(ExitUnannounced);
    QTest::newRow("nothing came") << -1LL << 0LL << 0LL << int(ExitFailed);
    // The length fits the total, yet an answer without a single byte still counts as a failure.
    QTest::newRow("nothing came to a partial") << 300001LL << 300001LL << 0LL << int(ExitFailed);
}

void TestDownloader::exitAfterBody() {
    QFETCH(qint64, total);
    QFETCH(qint64, length);
    QFETCH(qint64, received);
    QFETCH(int, exitCode);
    QCOMPARE(int(fennix::ExitAfterBody(Maybe(total), length, received)), exitCode);
}

void TestDownloader::encodeLink_data() {
    QTest::addColumn<QByteArray>("link");
    QTest::addColumn<QByteArray>("encoded");
    // Delimiters, valid escapes and the fragment keep their meaning only if they pass through
    // unchanged.
    QTest::newRow("nothing to do") << QByteArray("http://h:8080/a/b.php?c=1&d=%41+e;f=@!$'()*,~#top")
                                   << QByteArray("http://h:8080/a/b.php?c=1&d=%41+e;f=@!$'()*,~#top");
    QTest::newRow("blank") << QByteArray("http://h/my video.wmv?x=a b") << QByteArray("http://h/my%20video.wmv?x=a%20b");
    QTest::newRow("escapes stay, any case") << QByteArray("http://h/%7e%E3%81") << QByteArray("http://h/%7e%E3%81");
    // A percent sign stays when two hex digits follow it and becomes %25 otherwise: "%4&" and
    // "%zz" are escaped, and so is the one at the end of the link.
    QTest::newRow("lone percent") << QByteArray("http://h/100%?a=%4&b=%zz&c=%")
                                  << QByteArray("http://h/100%25?a=%254&b=%25zz&c=%25");
    QTest::newRow("outside a URL") << QByteArray("http://h/\"<>\\^`{|}") << QByteArray("http://h/%22%3C%3E%5C%5E%60%7B%7C%7D");
    // Encoding goes byte by byte, so one character of three UTF-8 bytes becomes three escapes.
    QTest::newRow("controls, DEL, UTF-8") << QByteArray("http://h/\t\r\n\x7F\xE3\x81\x82")
                                          << QByteArray("http://h/%09%0D%0A%7F%E3%81%82");
    QTest::newRow("empty") << QByteArray() << QByteArray();
}

void TestDownloader::encodeLink() {
    QFETCH(QByteArray, link);
    QFETCH(QByteArray, encoded);
    const std::string once = fennix::EncodeLink(link.toStdString());
    QCOMPARE(QByteArray::fromStdString(once), encoded);
    // Holds because each escape the first pass writes, such as %25, is itself a percent sign with
    // two hex digits and is left alone by the second.
    QCOMPARE(fennix::EncodeLink(once), once);  // an encoded link stays as it is
}

void TestDownloader::sameService_data() {
    QTest::addColumn<QString>("asked");  // scheme host port
    QTest::addColumn<QString>("next");
    QTest::addColumn<bool>("same");
    QTest::newRow("same") << QStringLiteral("http 127.0.0.1 8080") << QStringLiteral("http 127.0.0.1 8080") << true;
    QTest::newRow("host in another case") << QStringLiteral("http Video.Example 80") << QStringLiteral("http video.example 80")
                                          << true;
    QTest::newRow("another host") << QStringLiteral("http 127.0.0.1 8080") << QStringLiteral("http 127.0.0.2 8080") << false;
    QTest::newRow("another port") << QStringLiteral("http 127.0.0.1 8080") << QStringLiteral("http 127.0.0.1 88") << false;
    // The one change of scheme that is accepted: from http on port 80 to https on port 443, with
    // the same host. The next three rows each alter one side of it and are refused.
    QTest::newRow("up to https") << QStringLiteral("http video.example 80") << QStringLiteral("https video.example 443")
                                 << true;
    QTest::newRow("up to https from another port") << QStringLiteral("http video.example 8080")
                                                   << QStringLiteral("https video.example 443") << false;
    QTest::newRow("down to http") << QStringLiteral("https video.example 443") << QStringLiteral("http video.example 80")
                                  << false;
    QTest::newRow("another scheme, same port") << QStringLiteral("http video.example 80")
                                               << QStringLiteral("https video.example 80") << false;
    // Two blanks in a row make the host empty. Equal origins without a host still do not count as
    // the same service.
    QTest::newRow("no host") << QStringLiteral("http  80") << QStringLiteral("http  80") << false;
}

void TestDownloader::sameService() {
    QFETCH(QString, asked);
    QFETCH(QString, next);
    QFETCH(bool, same);
    // split() keeps empty parts, so the text always has to hold two blanks to give the three
    // fields, as in the row without a host.
    const auto origin = [](const QString& text) {
        const QStringList parts = text.split(QLatin1Char(' '));
        return fennix::Origin{parts[0].toStdString(), parts[1].toStdString(), parts[2].toLong()};
    };
    QCOMPARE(fennix::SameService(origin(asked), origin(next)), same);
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
    // A setting counts as a whole or not at all: the valid 1000 is not combined with the default
    // of 60 seconds. The same goes for the "1000:2s" below.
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
    // A null pointer stands for a variable that is not set, as getenv() reports it, while the row
    // "empty" passes a pointer to an empty string. Both have to give the default.
    const fennix::LowSpeedFloor floor = fennix::LowSpeedFloorFrom(given ? setting.constData() : nullptr);
    QCOMPARE(floor.bytesPerSecond, long(bytesPerSecond));
    QCOMPARE(floor.seconds, long(seconds));
}

void TestDownloader::badCommandLine_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::newRow("no arguments") << QStringList{};
    QTest::newRow("link only") << QStringList{QStringLiteral("http://127.0.0.1:1/video")};
    // One argument too many is an error, not something to ignore, so neither file name may be
    // used.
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
    // The relative target "a.wmv" would land in the working directory, so it is set to the test's
    // own folder, where the last check looks for it. RunFennix() has no parameter for this, hence
    // the process started by hand.
    process.setWorkingDirectory(env.root());
    process.start(BuiltProgram(QStringLiteral("Fennix")), arguments);
    const Outcome outcome = Wait(process);
    // A code of its own for wrong usage, apart from the 1 of a failed download, and accompanied by
    // a usage text on the error output.
    QCOMPARE(outcome.exitCode, 2);
    QVERIFY(outcome.err.contains("usage"));
    QCOMPARE(outcome.out, QByteArray());
    QVERIFY(!QFileInfo::exists(env.root() + QStringLiteral("/a.wmv")));
}

// Provides an application object without a GUI, so the tests run without a display. QProcess and
// the sockets need its event loop. The .moc file is included below because a class with Q_OBJECT
// is defined in this source file, not in a header.
QTEST_GUILESS_MAIN(TestDownloader)
#include "tst_downloader.moc"
