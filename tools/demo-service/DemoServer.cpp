/*
 * Serves the demo service over HTTP: it accepts sockets on the loopback addresses, cuts requests
 * out of the byte stream and answers with pages, videos or control replies. Data flows from
 * Connection::readMore through next to DemoServer::handle, which picks the page path (route, then
 * sendPage), handleDownload or handleControl; the answer returns through send or startDownload. A
 * connection works on one request at a time, held by m_busy until the answer is written. Running
 * downloads share one timer, which calls pumpAll. The fault switches, sessions, request log and
 * held answers live in DemoServer's memory, and start must succeed before any of this runs.
 */
#include "DemoServer.h"

#include "VideoMaker.h"
#include "platform/Cp932.h"

#include <QDateTime>
#include <QRandomGenerator>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include <algorithm>
#include <utility>
#include <cstdio>

namespace demo {
namespace {

// Two minutes, the same time that head announces as "Keep-Alive: timeout=120"; change both
// together.
constexpr int kIdleMs = 120000;
// The timer is what refills a running download, so this also bounds the unlimited rate: 512 KiB
// per 20 ms tick is about 26 MB/s at best.
constexpr int kPaceMs = 20;
constexpr qint64 kUnpacedWindow = 512 * 1024;  // unlimited rate: keep this much queued
constexpr qint64 kPacedBacklog = 256 * 1024;   // paced: stop feeding a client that does not read
constexpr int kMaxSessions = 5000;
constexpr size_t kMaxLogEntries = 10000;
const QByteArray kSessionCookie = "VELMORA_SID";

// The argument is the status code; the text goes into the status line only, so a status missing
// here still gives a valid answer, with "Unknown" as its reason.
QByteArray Reason(int status) {
    switch (status) {
    case 200: return "OK";
    case 206: return "Partial Content";
    case 301: return "Moved Permanently";
    case 302: return "Found";
    case 400: return "Bad Request";
    case 404: return "Not Found";
    case 405: return "Method Not Allowed";
    case 413: return "Content Too Large";
    case 416: return "Range Not Satisfiable";
    case 431: return "Request Header Fields Too Large";
    case 500: return "Internal Server Error";
    case 501: return "Not Implemented";
    case 503: return "Service Unavailable";
    default: return "Unknown";
    }
}

// The pairs are still percent-encoded; QueryValue decodes the value it picks.
QList<QPair<QByteArray, QByteArray>> QueryPairs(const QByteArray& query) {
    QList<QPair<QByteArray, QByteArray>> pairs = SplitForm(query);
    // Links on the pages carry "&amp;"; a client that did not unescape them
    // sends "amp;type=", which is still understood.
    for (auto& p : pairs)
        if (p.first.startsWith("amp;")) p.first = p.first.mid(4);
    return pairs;
}

// The first pair of that name wins. A missing name and an empty value both give an empty array, so
// callers cannot tell them apart.
QByteArray QueryValue(const QByteArray& query, QByteArrayView name) {
    for (const auto& p : QueryPairs(query))
        if (p.first == name) return PercentDecode(p.second);
    return {};
}

// The keys are the ones /_control/set accepts, so a client can read a state and send it back. The
// arg calls fill %1 to %12 in order: a new switch needs its line, its arg in the same position and
// a branch in handleControl.
QString SwitchesText(const Switches& s) {
    return QStringLiteral("delay_ms=%1\nerror_page=%2\ntruncate=%3\nno_link=%4\nstall_after=%5\ncut_after=%6\nrate=%7\n"
                          "silent_after=%8\nsilent=%9\nno_plain_ranking=%10\nhtml_download=%11\nno_length=%12\n")
        .arg(s.delayMs)
        .arg(int(s.errorPage))
        .arg(int(s.truncate))
        .arg(int(s.noLink))
        .arg(s.stallAfter)
        .arg(s.cutAfter)
        .arg(s.rate)
        .arg(s.silentAfter)
        .arg(s.silent)
        .arg(int(s.noPlainRanking))
        .arg(s.htmlDownload)
        .arg(int(s.noLength));
}

}  // namespace

// ---------------------------------------------------------------- Connection

Connection::Connection(QTcpSocket* socket, DemoServer* server)
    : QObject(server), m_socket(socket), m_server(server), m_idle(new QTimer(this)) {
    // The socket becomes a child of the connection, so deleting the connection closes and frees it
    // as well.
    m_socket->setParent(this);
    m_idle->setSingleShot(true);
    // The timer runs only between answers and is not restarted by incoming bytes, so a request
    // that trickles in must be complete within kIdleMs of the last start.
    connect(m_idle, &QTimer::timeout, this, [this]() {
        if (!m_busy) m_socket->abort();
    });
    connect(m_socket, &QTcpSocket::readyRead, this, &Connection::readMore);
    // The connection leaves the server's sets at once, but the object is deleted later, because
    // abort can raise this signal while pump or readMore is still on the stack.
    connect(m_socket, &QTcpSocket::disconnected, this, [this]() {
        m_server->connectionGone(this);
        deleteLater();
    });
    m_idle->start(kIdleMs);
}

// Covers connections deleted without a disconnect, as in the server's destructor. After a
// disconnect this is the second call, and removing an absent entry does nothing.
Connection::~Connection() { m_server->connectionGone(this); }

// Bytes are taken off the socket even while a request is being answered; they wait in m_in until
// next is free to look at them.
void Connection::readMore() {
    m_in += m_socket->readAll();
    // A client that keeps sending while its request is answered: a generous
    // cap, after which it is cut off rather than buffered without end.
    if (m_in.size() > 4 * (kMaxHeadBytes + kMaxBodyBytes)) {
        m_socket->abort();
        return;
    }
    next();
}

void Connection::next() {
    // Keeps pipelined answers in order: while one request is being answered, or once closing has
    // begun, nothing more is taken from the buffer. The calls queued by send and finishDownload
    // come back here later.
    if (m_busy || m_closing || m_socket->state() != QAbstractSocket::ConnectedState) return;
    HttpRequest request;
    switch (TakeRequest(m_in, &request)) {
    case FrameResult::Incomplete:
        return;
    case FrameResult::Bad:
        // When the framing fails there is no telling where the next request would start, so this
        // and the other error answers close the connection.
        m_busy = true;
        m_server->sendSimple(this, 400, "Bad Request", false);
        return;
    case FrameResult::HeadTooLarge:
        m_busy = true;
        m_server->sendSimple(this, 431, "Request Header Fields Too Large", false);
        return;
    case FrameResult::BodyTooLarge:
        m_busy = true;
        m_server->sendSimple(this, 413, "Content Too Large", false);
        return;
    case FrameResult::Unsupported:
        m_busy = true;
        m_server->sendSimple(this, 501, "Not Implemented", false);
        return;
    case FrameResult::Complete:
        // Must be set before handle, which may answer before it returns: send clears the flag, and
        // setting it afterwards would leave the connection busy for good.
        m_busy = true;
        // No idle limit applies while the answer is prepared, so a slow video, a delayed page or a
        // held page does not lose its connection.
        m_idle->stop();
        m_server->handle(this, request);
        return;
    }
}

// Writes one whole answer and ends the current request. If the client has gone in the meantime the
// answer is dropped, so callers with late results need no check of their own.
void Connection::send(const QByteArray& response, bool keepAlive) {
    if (m_closing || m_socket->state() != QAbstractSocket::ConnectedState) return;
    m_socket->write(response);
    m_busy = false;
    if (!keepAlive) {
        m_closing = true;
        m_socket->disconnectFromHost();  // after the response has been written
        return;
    }
    m_idle->start(kIdleMs);
    // The next pipelined request is read outside this call, so a handler that
    // answers at once never recurses.
    QTimer::singleShot(0, this, &Connection::next);
}

// Sends the head and then hands the body to pump, which feeds it in pieces. Takes over the file;
// first and length give the part to send, and the caller has already put the same length into the
// head.
void Connection::startDownload(const QByteArray& head, std::unique_ptr<QFile> file, qint64 first, qint64 length,
                               const Switches& switches, bool keepAlive) {
    if (m_closing || m_socket->state() != QAbstractSocket::ConnectedState) return;
    // Seeking comes before the head is written, because a 500 answer is only possible while
    // nothing has gone out.
    if (!file->seek(first)) {
        m_server->sendSimple(this, 500, "Internal Server Error", false);
        return;
    }
    m_socket->write(head);
    m_file = std::move(file);
    m_left = length;
    m_sent = 0;
    m_keepAlive = keepAlive;
    // The rate is fixed here for the whole download; a later change of the switch affects new
    // downloads only.
    m_rate = std::max<qint64>(0, switches.rate);
    m_budget = 0;
    m_stalled = false;
    m_limit = -1;
    // Of the two limits the smaller one counts, and a tie goes to the cut. With stall_after=500
    // and cut_after=1000 the body stalls at byte 500; with the values swapped it is cut at 500.
    // The limit counts bytes of this body, not positions in the file, so a range request starts
    // from zero.
    if (switches.cutAfter > 0 && (switches.stallAfter <= 0 || switches.cutAfter <= switches.stallAfter)) {
        m_limit = switches.cutAfter;
        m_cut = true;
    } else if (switches.stallAfter > 0) {
        m_limit = switches.stallAfter;
        m_cut = false;
    }
    m_clock.start();
    m_lastTick = 0;
    // An empty body has nothing to pump, so it ends here without ever entering the server's
    // download set.
    if (m_left == 0) {
        finishDownload();
        return;
    }
    m_server->downloadStarted(this);
    pump();
}

// Sends as much of the body as rate, queue and limit allow right now, then returns; the next timer
// tick goes on from there. Called directly by startDownload and resume so that the first bytes
// need not wait for a tick.
void Connection::pump() {
    if (!m_file || m_stalled || m_closing) return;
    const qint64 now = m_clock.elapsed();
    const qint64 elapsed = now - m_lastTick;
    m_lastTick = now;

    qint64 allowance = 0;
    if (m_rate > 0) {
        // Token bucket: at most a fifth of a second's worth saved up, so the
        // rate holds over short spans too.
        m_budget = std::min(m_budget + double(m_rate) * double(elapsed) / 1000.0, double(m_rate) / 5.0 + 1.0);
        if (m_socket->bytesToWrite() > kPacedBacklog) return;
        allowance = qint64(m_budget);
    } else {
        // Tops the socket's queue up to the window instead of reading the whole file into memory.
        // If the queue is already full this is zero or less and the tick sends nothing.
        allowance = kUnpacedWindow - m_socket->bytesToWrite();
    }
    qint64 n = std::min(allowance, m_left);
    // Stops exactly on the limit: with 300 bytes sent and a limit of 500, at most 200 more are
    // read.
    if (m_limit >= 0) n = std::min(n, m_limit - m_sent);
    if (n > 0) {
        const QByteArray chunk = m_file->read(n);
        if (chunk.isEmpty()) {  // the file shrank under us: nothing sensible left to send
            m_file.reset();
            m_socket->abort();
            return;
        }
        m_socket->write(chunk);
        // Counts what was really read, which may be less than n; the rest follows on a later tick.
        m_sent += chunk.size();
        m_left -= chunk.size();
        m_budget -= double(chunk.size());
    }
    // The m_left test lets a body no longer than the limit finish normally, since there is nothing
    // left to cut or hold back.
    if (m_left > 0 && m_limit >= 0 && m_sent >= m_limit) {
        if (m_cut) {
            m_file.reset();
            m_closing = true;
            m_socket->disconnectFromHost();  // the bytes written so far still go out
        } else {
            m_stalled = true;  // keep the connection open and send nothing more
        }
        return;
    }
    if (m_left == 0) finishDownload();
}

// Lets a stalled download run on without its limit and tells whether there was one to resume. It
// must register again, because pumpAll drops connections that no longer count as downloading. The
// time spent stalled brings no large burst, as the bucket is capped.
bool Connection::resume() {
    if (!m_file || !m_stalled || m_closing) return false;
    m_stalled = false;
    m_limit = -1;
    m_server->downloadStarted(this);
    pump();
    return true;
}

// Does for a download what send does for a page: releases the request, then either closes or waits
// for the next one. Bytes still queued in the socket go out in both cases.
void Connection::finishDownload() {
    m_file.reset();
    m_busy = false;
    if (!m_keepAlive) {
        m_closing = true;
        m_socket->disconnectFromHost();
        return;
    }
    m_idle->start(kIdleMs);
    QTimer::singleShot(0, this, &Connection::next);
}

// ---------------------------------------------------------------- DemoServer

DemoServer::DemoServer(Options options, QObject* parent) : QObject(parent), m_options(std::move(options)) {
    m_switches.rate = m_options.rate;
}

// Connections are children of this object, and the QObject base would delete them only after
// m_connections and m_downloads are gone; their destructors still call connectionGone, which uses
// both.
DemoServer::~DemoServer() {
    // Connections report their end to this object, so they go first.
    const QList<Connection*> connections = findChildren<Connection*>(QString(), Qt::FindDirectChildrenOnly);
    for (Connection* c : connections) delete c;
}

// Loads the catalogue, prepares what is shared by all requests and opens the ports. Skipped
// catalogue lines are only reported on stderr; it takes an empty catalogue or a port failure to
// return false with `error` set.
bool DemoServer::start(QString* error) {
    const QString data = m_options.dataFile.isEmpty() ? BundledCataloguePath() : m_options.dataFile;
    m_catalogue = LoadCatalogue(data);
    if (m_catalogue.songs.isEmpty()) {
        *error = m_catalogue.error.isEmpty() ? QStringLiteral("no songs in %1").arg(data) : m_catalogue.error;
        return false;
    }
    if (!m_catalogue.error.isEmpty())
        std::fprintf(stderr, "velmora-demo-service: %s\n", qPrintable(m_catalogue.error));
    // Both ranking pages depend on the catalogue alone, so they are built once and memberPage just
    // picks one.
    m_rankingPage = RankingPage(m_catalogue);
    m_rankingPageNoPlain = RankingPage(m_catalogue, false);
    m_videos = new VideoMaker(m_options.videoCache, m_options.videoSeconds, m_options.ffmpeg, this);

    m_pacer = new QTimer(this);
    m_pacer->setTimerType(Qt::PreciseTimer);
    m_pacer->setInterval(kPaceMs);
    connect(m_pacer, &QTimer::timeout, this, &DemoServer::pumpAll);

    auto makeServer = [this]() {
        auto* server = new QTcpServer(this);
        server->setMaxPendingConnections(256);
        connect(server, &QTcpServer::newConnection, this, [this, server]() {
            // One signal may stand for several waiting sockets, so the queue is emptied each time.
            while (server->hasPendingConnections()) {
                QTcpSocket* socket = server->nextPendingConnection();
                m_connections.insert(new Connection(socket, this));
            }
        });
        return server;
    };

    // "localhost" in the download links may resolve to ::1 as well as to
    // 127.0.0.1, so the same port is taken on both where the system has IPv6.
    // With an ephemeral port, a port already taken on ::1 means trying again.
    for (int attempt = 0; attempt < 20; ++attempt) {
        // Gives back the IPv4 port of the previous attempt; with port 0 the next listen then asks
        // the system for another one.
        delete m_server4;
        delete m_server6;
        m_server6 = nullptr;
        m_server4 = makeServer();
        if (!m_server4->listen(QHostAddress::LocalHost, m_options.port)) {
            *error = QStringLiteral("cannot listen on 127.0.0.1:%1: %2").arg(m_options.port).arg(m_server4->errorString());
            return false;
        }
        m_port = m_server4->serverPort();
        m_server6 = makeServer();
        if (m_server6->listen(QHostAddress::LocalHostIPv6, m_port)) return true;
        // Read before the delete below, since the reason for the failure goes with the server
        // object.
        const bool taken = m_server6->serverError() == QAbstractSocket::AddressInUseError;
        delete m_server6;
        m_server6 = nullptr;
        if (!taken) return true;  // no IPv6 here: localhost is 127.0.0.1 only
        // A fixed port cannot be exchanged for another, so the service carries on with IPv4 alone
        // and says so.
        if (m_options.port != 0) {
            std::fprintf(stderr, "velmora-demo-service: [::1]:%u is taken by another program\n", m_port);
            return true;
        }
    }
    *error = QStringLiteral("no port free on both 127.0.0.1 and ::1");
    return false;
}

void DemoServer::connectionGone(Connection* connection) {
    m_connections.remove(connection);
    m_downloads.remove(connection);
}

// Starts the shared timer with the first download; pumpAll stops it again when none is left, so an
// idle server has no ticks.
void DemoServer::downloadStarted(Connection* connection) {
    m_downloads.insert(connection);
    if (!m_pacer->isActive()) m_pacer->start();
}

void DemoServer::pumpAll() {
    // Works on a copy because pump can end a connection, and connectionGone then changes
    // m_downloads in the middle of the round.
    const QList<Connection*> active = m_downloads.values();
    for (Connection* c : active) {
        if (!m_downloads.contains(c)) continue;  // gone during this round
        if (!c->downloading()) {
            m_downloads.remove(c);
            continue;
        }
        c->pump();
    }
    if (m_downloads.isEmpty()) m_pacer->stop();
}

// Builds the status line and headers up to the blank line. A negative length leaves out
// Content-Length; the body then ends with the connection, so keepAlive must be false in that case.
QByteArray DemoServer::head(int status, const QByteArray& reason, const QList<QPair<QByteArray, QByteArray>>& headers,
                            qint64 length, bool keepAlive) const {
    QByteArray h = "HTTP/1.1 " + QByteArray::number(status) + ' ' + reason + "\r\n";
    h += "Date: " + HttpDate(QDateTime::currentDateTimeUtc()) + "\r\n";
    h += "Server: VelmoraDemo/1.0\r\n";
    for (const auto& header : headers) h += header.first + ": " + header.second + "\r\n";
    if (length >= 0) h += "Content-Length: " + QByteArray::number(length) + "\r\n";
    h += keepAlive ? "Connection: keep-alive\r\nKeep-Alive: timeout=120\r\n" : "Connection: close\r\n";
    h += "\r\n";
    return h;
}

// Answers with a plain error page, past the switches: no delay, truncation, compression or holding
// back applies here.
void DemoServer::sendSimple(Connection* connection, int status, const QByteArray& reason, bool keepAlive) {
    const QByteArray body = platform::ToCp932(ErrorPage(status, QString::fromLatin1(reason)));
    connection->send(head(status, reason, {{"Content-Type", "text/html; charset=Shift_JIS"}}, body.size(), keepAlive) +
                         body,
                     keepAlive);
}

QString DemoServer::downloadBase() const {
    QString host = m_options.downloadHost;
    if (host.contains(u':') && !host.startsWith(u'[')) host = u'[' + host + u']';
    return QStringLiteral("http://") + host + u':' + QString::number(m_port);
}

// Keeps the latest kMaxLogEntries request heads for /_control/log and drops the oldest first.
void DemoServer::log(const HttpRequest& request) {
    m_log.push_back(request.head);
    while (m_log.size() > kMaxLogEntries) m_log.pop_front();
    if (m_options.verbose) {
        // Only the request line: never bodies (the login form carries a password).
        std::fprintf(stderr, "%s %s\n", request.method.constData(), request.target.constData());
    }
}

void DemoServer::handle(Connection* connection, const HttpRequest& request) {
    // Control requests come before the log and the switches, so a test can always steer the
    // service, whatever fault is set, and its own calls do not show up in the log it reads.
    if (request.path.startsWith("/_control/")) {
        handleControl(connection, request);
        return;
    }
    log(request);
    const Switches switches = m_switches;
    if (request.path.startsWith("/dl/")) {
        handleDownload(connection, request);
        return;
    }
    // Counted once per page request, including those answered with 405 or the 500 of error_page;
    // downloads and control calls have branched off above and use up nothing.
    const bool silent = takeSilence();
    if (request.method != "GET" && request.method != "HEAD" && request.method != "POST") {
        Response r{405, Reason(405), {{"Allow", "GET, HEAD, POST"}}, ErrorPage(405, QStringLiteral("Method Not Allowed"))};
        sendPage(connection, request, r, switches, silent);
        return;
    }
    Response response;
    if (switches.errorPage) {
        response.status = 500;
        response.reason = Reason(500);
        response.html = ErrorPage(500, QStringLiteral("Internal Server Error"));
    } else {
        response = route(request, switches);
    }
    sendPage(connection, request, std::move(response), switches, silent);
}

// Decides whether this page is held back, and counts down on the live switches rather than on the
// caller's copy. With silent_after=2 and silent=1 the first two pages are answered, the third is
// held and the fourth is answered again.
bool DemoServer::takeSilence() {
    if (m_switches.silentAfter > 0) {
        --m_switches.silentAfter;
        return false;
    }
    if (m_switches.silent <= 0) return false;
    --m_switches.silent;
    return true;
}

// Turns a Response into bytes and sends them now, after the delay, or on release. While an answer
// is delayed or held the connection stays busy, so later requests on it wait too.
void DemoServer::sendPage(Connection* connection, const HttpRequest& request, Response response,
                          const Switches& switches, bool silent) {
    QByteArray body = platform::ToCp932(response.html);
    // Halving comes before compression and before the length is taken, so the client gets a
    // well-formed answer whose page simply stops in the middle, possibly inside a two-byte
    // character.
    if (switches.truncate) body.truncate(body.size() / 2);
    QList<QPair<QByteArray, QByteArray>> headers = {
        {"Content-Type", "text/html; charset=Shift_JIS"},
        {"Cache-Control", "no-cache"},
        {"Vary", "Accept-Encoding"},
    };
    const ContentCoding coding = ChooseCoding(request.headerList("Accept-Encoding"));
    if (coding != ContentCoding::Identity) {
        const QByteArray packed = Compress(body, coding);
        // An empty result means the body could not be packed; it then goes out as it is, without a
        // Content-Encoding header.
        if (!packed.isEmpty()) {
            body = packed;
            headers.append({"Content-Encoding", CodingName(coding)});
        }
    }
    headers += response.headers;
    const bool keepAlive = request.keepAlive();
    QByteArray bytes = head(response.status, response.reason, headers, body.size(), keepAlive);
    // A HEAD answer keeps the Content-Length of the body it leaves out.
    if (request.method != "HEAD") bytes += body;
    if (silent) {
        // Kept back, with the connection open, until /_control/release: a page
        // that a client waits for in vain, however long it waits.
        m_held.append({QPointer<Connection>(connection), bytes, keepAlive});
        return;
    }
    if (switches.delayMs > 0) {
        // The connection is the timer's context, so the call is dropped if the connection is
        // destroyed before the delay is over.
        QTimer::singleShot(switches.delayMs, connection, [connection, bytes, keepAlive]() {
            connection->send(bytes, keepAlive);
        });
    } else {
        connection->send(bytes, keepAlive);
    }
}

// Finds the session named by the request's cookie and marks it as used; nullptr without a cookie
// or for an unknown token. The pointer leads into m_sessions, so use it before anything is
// inserted or removed there.
DemoServer::Session* DemoServer::session(const HttpRequest& request, QByteArray* token) {
    const QByteArray value = CookieValue(request, kSessionCookie);
    if (value.isEmpty()) return nullptr;
    auto it = m_sessions.find(value);
    if (it == m_sessions.end()) return nullptr;
    // A counter, not a time: it only has to order the sessions by last use for login, which drops
    // the one with the lowest value.
    it->lastUsed = ++m_sessionClock;
    if (token) *token = value;
    return &*it;
}

// Picks the page for a path. Paths outside the fixed ones must begin with a member word; whatever
// follows that word is left to memberPage.
DemoServer::Response DemoServer::route(const HttpRequest& request, const Switches& switches) {
    const QByteArray& path = request.path;
    const bool post = request.method == "POST";
    Response r;
    if (path == "/login" && post) return login(request);
    if (path == "/" || path == "/index.html" || path == "/index.php" || path == "/login") {
        const Session* s = session(request);
        r.html = TopPage(s ? s->member : QString());
        return r;
    }
    if (path == "/logout") {
        QByteArray token;
        // The token is removed on the server as well as in the browser, so an old cookie sent
        // again finds no session.
        if (session(request, &token)) m_sessions.remove(token);
        r.status = 302;
        r.reason = Reason(302);
        r.headers = {{"Location", "/"},
                     {"Set-Cookie", kSessionCookie + "=; Path=/; HttpOnly; Max-Age=0"}};
        r.html = RedirectPage(QStringLiteral("/"));
        return r;
    }
    const qsizetype slash = path.indexOf('/', 1);
    // "/yahoo/ranking.php" has its second slash at 6, so this takes five characters, "yahoo", and
    // memberPage gets "/ranking.php". Without a second slash the length of -1 takes the whole
    // rest.
    const QByteArray first = path.mid(1, slash < 0 ? -1 : slash - 1);
    const QString member = QString::fromLatin1(first);
    if (IsMemberWord(member)) {
        Session* s = session(request);
        if (!s && m_options.openSession) {
            // One guest session stands in for clients without their own, so they share its last
            // result list as well.
            m_guest.member = member;
            m_guest.user = QStringLiteral("guest");
            s = &m_guest;
        }
        if (!s) {
            r.html = LoginRequiredPage(member);
            return r;
        }
        // The pages use relative links such as "streaming.php?code=", which would resolve against
        // "/" if the address lacked its final slash.
        if (slash < 0) {
            r.status = 301;
            r.reason = Reason(301);
            r.headers = {{"Location", "/" + first + "/"}};
            r.html = RedirectPage(u'/' + member + u'/');
            return r;
        }
        return memberPage(request, member, path.mid(slash), *s, switches);
    }
    r.status = 404;
    r.reason = Reason(404);
    r.html = ErrorPage(404, QStringLiteral("Not Found"));
    return r;
}

// Builds the pages below a member path. Song lists are also stored in the session, because the
// pager's links carry only "?start=" and the next page must come from what was listed last.
DemoServer::Response DemoServer::memberPage(const HttpRequest& request, const QString& member, const QByteArray& rest,
                                            Session& session, const Switches& switches) {
    Response r;
    // Turns stored indices back into songs and leaves out those beyond the catalogue, including
    // the -1 that indicesOf writes for an unknown code.
    auto listOf = [this](const QVector<int>& indices) {
        QVector<DemoSong> songs;
        songs.reserve(indices.size());
        for (int i : indices)
            if (i >= 0 && i < m_catalogue.songs.size()) songs.append(m_catalogue.songs[i]);
        return songs;
    };
    // Finds the catalogue positions of the hits by song code, so the session keeps small numbers
    // instead of copies of the songs.
    auto indicesOf = [this](const QVector<DemoSong>& songs) {
        QHash<QString, int> index;
        for (int i = 0; i < m_catalogue.songs.size(); ++i) index.insert(m_catalogue.songs[i].code, i);
        QVector<int> out;
        out.reserve(songs.size());
        for (const DemoSong& s : songs) out.append(index.value(s.code, -1));
        return out;
    };

    if (rest == "/" || rest == "/index.php") {
        r.html = MemberTopPage(member, session.user);
    } else if (rest == "/search_result.php") {
        const SearchQuery q = ParseSearchQuery(request.query);
        // A singer search leaves the stored song list untouched, since its page has no pager that
        // would need it.
        if (q.hasText && q.field == SearchField::Singer) {
            r.html = SingerListPage(SearchSingers(m_catalogue, q.text, q.mode), q.text);
        } else if (q.hasText) {
            const QVector<DemoSong> hits = SearchSongs(m_catalogue, q.text, q.mode);
            session.lastList = indicesOf(hits);
            session.lastHeading = QStringLiteral("「") + q.text + QStringLiteral("」の曲名検索結果（") +
                                  (q.mode == MatchMode::Prefix ? QStringLiteral("前方一致）") : QStringLiteral("部分一致）"));
            r.html = ResultPage(hits, q.start, session.lastHeading);
        } else if (q.hasStart && !session.lastHeading.isEmpty()) {
            r.html = ResultPage(listOf(session.lastList), q.start, session.lastHeading);
        } else {
            r.html = NoHitPage(QStringLiteral("検索結果"), QStringLiteral("検索する言葉を入力してください。"));
        }
    } else if (rest == "/artist.php") {
        bool ok = false;
        const int id = QueryValue(request.query, "id").toInt(&ok);
        const DemoSinger* singer = ok ? m_catalogue.singer(id) : nullptr;
        if (!singer) {
            r.html = NoHitPage(QStringLiteral("歌手の曲一覧"), QStringLiteral("該当する歌手は見つかりませんでした。"));
        } else {
            // Stored like a search, because the pager on this page also points to
            // search_result.php.
            session.lastList = singer->songs;
            session.lastHeading = singer->name + QStringLiteral(" の曲一覧");
            // A missing or unreadable start converts to 0 and so becomes 1, the first hit.
            const int start = std::max(1, QueryValue(request.query, "start").toInt());
            r.html = ResultPage(listOf(session.lastList), start, session.lastHeading);
        }
    } else if (rest == "/streaming.php") {
        const QString code = QString::fromLatin1(QueryValue(request.query, "code"));
        const QString type = QString::fromLatin1(QueryValue(request.query, "type"));
        // An unknown code passes nullptr, and the page then carries no download address, just as
        // with no_link.
        r.html = StreamingPage(m_catalogue.song(code), type, downloadBase(), !switches.noLink);
    } else if (rest == "/ranking.php") {
        r.html = switches.noPlainRanking ? m_rankingPageNoPlain : m_rankingPage;
    } else {
        r.status = 404;
        r.reason = Reason(404);
        r.html = ErrorPage(404, QStringLiteral("Not Found"));
    }
    return r;
}

// Opens a session for whatever user name is given, as long as it is not blank and the password is
// not empty; there is no account list behind it. The answer redirects to the member's page and
// sets the cookie that session looks up.
DemoServer::Response DemoServer::login(const HttpRequest& request) {
    QString user, password, member;
    for (const auto& field : SplitForm(request.body)) {
        const QString value = platform::FromCp932(PercentDecode(field.second));
        if (field.first == "user") user = value;
        else if (field.first == "password") password = value;
        else if (field.first == "member") member = value;
    }
    Response r;
    if (user.trimmed().isEmpty() || password.isEmpty()) {
        r.html = TopPage(QString(), QStringLiteral("ユーザー名とパスワードを入力してください。"));
        return r;
    }
    // An unknown member becomes "free", so the redirect below leads to a path that route knows.
    if (!IsMemberWord(member)) member = QStringLiteral("free");

    // Makes room by dropping the session unused for longest, so the table never grows past
    // kMaxSessions.
    if (m_sessions.size() >= kMaxSessions) {
        auto oldest = std::min_element(m_sessions.begin(), m_sessions.end(),
                                       [](const Session& a, const Session& b) { return a.lastUsed < b.lastUsed; });
        m_sessions.erase(oldest);
    }
    quint32 random[4];
    QRandomGenerator::system()->fillRange(random);
    // Four 32-bit numbers are 16 bytes, written as 32 hex digits, which need no quoting in a
    // cookie.
    const QByteArray token = QByteArray(reinterpret_cast<const char*>(random), sizeof random).toHex();
    Session session;
    session.member = member;
    session.user = user;  // shown on the member page; the password is not kept
    session.lastUsed = ++m_sessionClock;
    m_sessions.insert(token, session);

    const QByteArray location = "/" + member.toLatin1() + "/";
    r.status = 302;
    r.reason = Reason(302);
    r.headers = {{"Location", location}, {"Set-Cookie", kSessionCookie + "=" + token + "; Path=/; HttpOnly"}};
    r.html = RedirectPage(QString::fromLatin1(location));
    return r;
}

// Answers /dl/ requests with the video, its head or a part of it. Of the switches only rate,
// stall_after, cut_after, html_download and no_length act here; error_page, truncate, delay_ms and
// the silence belong to pages.
void DemoServer::handleDownload(Connection* connection, const HttpRequest& request) {
    const Switches switches = m_switches;
    const bool keepAlive = request.keepAlive();
    QString code, type;
    const DemoSong* song = nullptr;
    if (ParseDownloadPath(QString::fromLatin1(request.path), &code, &type)) song = m_catalogue.song(code);
    // A valid variant code is not enough: the song itself must be offered in it, or the address
    // counts as not found.
    if (!song || !song->hasVariant(type)) {
        sendSimple(connection, 404, "Not Found", keepAlive);
        return;
    }
    if (request.method != "GET" && request.method != "HEAD") {
        sendSimple(connection, 405, "Method Not Allowed", keepAlive);
        return;
    }
    if (switches.htmlDownload > 0) {
        // What a download link answers once its session has expired: a page, not a video.
        QByteArray page = "<html><body>Session expired</body></html>";
        // Spaces before the closing tag bring the page to the wanted size: the text has 41 bytes,
        // so html_download=1000 adds 959. For values below 41 the page keeps its own length.
        page.insert(page.indexOf("</body>"), QByteArray(std::max<qint64>(0, switches.htmlDownload - page.size()), ' '));
        connection->send(head(200, Reason(200), {{"Content-Type", "text/html"}}, page.size(), keepAlive) +
                             (request.method == "HEAD" ? QByteArray() : page),
                         keepAlive);
        return;
    }
    // Copied out together with the method, because the request is a local of Connection::next and
    // may be gone when the callback runs.
    const QByteArray rangeHeader = request.header("Range");
    const bool headOnly = request.method == "HEAD";
    // The callback has its own copy of the switches, so changing them while a video is being made
    // does not alter this download.
    m_videos->request(*song, type, connection,
                      [this, connection, keepAlive, rangeHeader, headOnly, switches](const QString& path,
                                                                                     const QString& error) {
        if (path.isEmpty()) {
            std::fprintf(stderr, "velmora-demo-service: %s\n", qPrintable(error));
            sendSimple(connection, 503, "Service Unavailable", keepAlive);
            return;
        }
        auto file = std::make_unique<QFile>(path);
        if (!file->open(QIODevice::ReadOnly)) {
            sendSimple(connection, 500, "Internal Server Error", keepAlive);
            return;
        }
        const qint64 size = file->size();
        const ByteRange range = ParseRange(rangeHeader, size);
        QList<QPair<QByteArray, QByteArray>> headers = {{"Content-Type", "video/x-ms-wmv"},
                                                        {"Accept-Ranges", "bytes"}};
        // The 416 answer has no body but names the full size, so the client can ask again with a
        // range that fits.
        if (range.kind == ByteRange::Unsatisfiable) {
            headers.append({"Content-Range", "bytes */" + QByteArray::number(size)});
            connection->send(head(416, Reason(416), headers, 0, keepAlive), keepAlive);
            return;
        }
        int status = 200;
        qint64 first = 0;
        qint64 length = size;
        if (range.kind == ByteRange::Satisfiable) {
            status = 206;
            first = range.first;
            // Both ends of a range are included: bytes 100 to 199 are 100 bytes, not 99.
            length = range.last - range.first + 1;
            headers.append({"Content-Range", "bytes " + QByteArray::number(range.first) + '-' +
                                                 QByteArray::number(range.last) + '/' + QByteArray::number(size)});
        }
        // Without a length the end of the body is the end of the connection.
        const bool open = keepAlive && !switches.noLength;
        const QByteArray h = head(status, Reason(status), headers, switches.noLength ? -1 : length, open);
        if (headOnly) connection->send(h, open);
        else connection->startDownload(h, std::move(file), first, length, switches, open);
    });
}

// Lets a test set faults, release what is held, and read or clear the state; answers are plain
// text.
void DemoServer::handleControl(Connection* connection, const HttpRequest& request) {
    const QByteArray& path = request.path;
    int status = 200;
    QByteArray body;
    if (path == "/_control/set") {
        // Changes are collected in a copy and taken over only if every pair is valid, so a 400
        // leaves the switches as they were. Without any pairs the call just returns the current
        // state.
        Switches next = m_switches;
        for (const auto& p : SplitForm(request.query)) {
            bool ok = false;
            const qint64 value = PercentDecode(p.second).trimmed().toLongLong(&ok);
            if (!ok || value < 0) {
                status = 400;
                body = "bad value for " + p.first + "\n";
                break;
            }
            // Limited before the narrowing to int, which a large value would not survive; 600000
            // ms is ten minutes.
            if (p.first == "delay_ms") next.delayMs = int(std::min<qint64>(value, 600000));
            else if (p.first == "error_page") next.errorPage = value != 0;
            else if (p.first == "truncate") next.truncate = value != 0;
            else if (p.first == "no_link") next.noLink = value != 0;
            else if (p.first == "no_plain_ranking") next.noPlainRanking = value != 0;
            else if (p.first == "html_download") next.htmlDownload = std::min<qint64>(value, 64 << 20);
            else if (p.first == "no_length") next.noLength = value != 0;
            else if (p.first == "stall_after") next.stallAfter = value;
            else if (p.first == "cut_after") next.cutAfter = value;
            else if (p.first == "rate") next.rate = value;
            else if (p.first == "silent_after") next.silentAfter = int(std::min<qint64>(value, 1000000000));
            else if (p.first == "silent") next.silent = int(std::min<qint64>(value, 1000000000));
            else {
                status = 400;
                body = "unknown switch " + p.first + "\n";
                break;
            }
        }
        if (status == 200) {
            m_switches = next;
            body = SwitchesText(m_switches).toUtf8();
        }
    } else if (path == "/_control/reset") {
        // Back to the start state, including the rate given in the options. Pages already held and
        // downloads already stalled stay so until they are released.
        m_switches = Switches();
        m_switches.rate = m_options.rate;
        body = SwitchesText(m_switches).toUtf8();
    } else if (path == "/_control/release") {
        // Every page answer kept back goes out now, and every stalled download
        // goes on to its end.
        int pages = 0;
        // Takes the list and leaves m_held empty, so a second release does not send the same
        // answers again. Clients that have gone are skipped and not counted.
        for (const HeldAnswer& held : std::exchange(m_held, {})) {
            if (!held.connection) continue;
            held.connection->send(held.bytes, held.keepAlive);
            ++pages;
        }
        int downloads = 0;
        // Iterates over a copy, since resume pumps at once and a failing download can remove its
        // connection from the set.
        for (Connection* c : m_connections.values())
            if (c->resume()) ++downloads;
        body = QStringLiteral("pages=%1\ndownloads=%2\n").arg(pages).arg(downloads).toUtf8();
    } else if (path == "/_control/state") {
        body = SwitchesText(m_switches).toUtf8();
    } else if (path == "/_control/log") {
        // One block per request: the request line and header lines as
        // received, then an empty line.
        for (const QByteArray& entry : m_log) body += entry + "\n\n";
    } else if (path == "/_control/log/clear") {
        m_log.clear();
        body = "ok\n";
    } else if (path == "/_control/sessions/clear") {
        // Logs everyone out at once: the cookies the clients still hold no longer match a session.
        m_sessions.clear();
        body = "ok\n";
    } else {
        status = 404;
        body = "unknown control path\n";
    }
    const bool keepAlive = request.keepAlive();
    connection->send(head(status, Reason(status), {{"Content-Type", "text/plain; charset=utf-8"}, {"Cache-Control", "no-store"}},
                          body.size(), keepAlive) +
                         (request.method == "HEAD" ? QByteArray() : body),
                     keepAlive);
}

}  // namespace demo
