/*
 * Starts the demo service as a child process, learns its port from the first line of its standard
 * output, and speaks HTTP to it. Both constructors run start(), which ends with a positive m_port
 * or a text in m_error; the URL builders, control() and login() rest on that port. Requests meet
 * in Exchange, which blocks its caller in a nested event loop, so timers and slots of the test can
 * run meanwhile.
 */
#include "support/DemoService.h"

#include "platform/Cp932.h"
#include "support/TestEnv.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkCookie>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>
#include <QUrl>

#include <csignal>
#include <sys/prctl.h>
#include <unistd.h>

namespace {

// Sends one request and waits for the whole answer in a local event loop.
DemoService::Reply Exchange(const QString& url, const QByteArray& method, const QByteArray& body,
                            QList<QPair<QByteArray, QByteArray>> headers, QNetworkCookieJar* jar, int timeoutMs) {
    QNetworkAccessManager manager;
    manager.setProxy(QNetworkProxy::NoProxy);
    QNetworkRequest request{QUrl(url)};
    // login() judges the 302 itself, so a redirect must come back as the answer and not be
    // followed.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    bool ownCoding = false;
    for (const auto& h : headers) {
        request.setRawHeader(h.first, h.second);
        if (h.first.compare("Accept-Encoding", Qt::CaseInsensitive) == 0) ownCoding = true;
    }
    // Without its own Accept-Encoding Qt would ask for gzip and unpack it;
    // asking for identity keeps the body exactly as sent.
    if (!ownCoding) request.setRawHeader("Accept-Encoding", "identity");
    // The cookies are copied out because a manager given the jar itself would take ownership and
    // delete it on return. Cookies set by the answer therefore do not reach the caller's jar;
    // login() stores them itself.
    if (jar) {
        const QList<QNetworkCookie> cookies = jar->cookiesForUrl(request.url());
        if (!cookies.isEmpty()) request.setHeader(QNetworkRequest::CookieHeader, QVariant::fromValue(cookies));
    }
    QNetworkReply* reply = manager.sendCustomRequest(request, method, body);
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);
    // A reply already finished has sent its signal, and the loop would then sit until the timer.
    // After the loop, isFinished() tells a finished request from a time-out.
    if (!reply->isFinished()) loop.exec();

    DemoService::Reply out;
    // Status stays 0 on a time-out, and also when the connection fails, since the missing
    // attribute converts to 0. A body cut off by the time-out is dropped.
    if (reply->isFinished()) {
        out.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        out.body = reply->readAll();
        for (const auto& pair : reply->rawHeaderPairs()) out.headers.append({pair.first, pair.second});
    } else {
        reply->abort();
    }
    delete reply;
    return out;
}

// Percent-encoding works on the CP932 bytes: "a&b" becomes "a%26b", so a value cannot end its form
// field early.
QByteArray FormValue(const QString& text) { return platform::ToCp932(text).toPercentEncoding(); }

}  // namespace

QByteArray DemoService::Reply::header(const QByteArray& name) const {
    for (const auto& h : headers)
        if (h.first.compare(name, Qt::CaseInsensitive) == 0) return h.second;
    return {};
}

DemoService::DemoService() { start(Options()); }

DemoService::DemoService(const Options& options) { start(options); }

DemoService::~DemoService() {
    if (m_process.state() == QProcess::NotRunning) return;
    // SIGTERM gives the service up to 5 s to end by itself, then SIGKILL and 2 s more, so teardown
    // waits about 7 s at worst.
    m_process.terminate();
    if (!m_process.waitForFinished(5000)) {
        m_process.kill();
        m_process.waitForFinished(2000);
    }
}

QString DemoService::SharedVideoCache() {
    return QDir::tempPath() + QStringLiteral("/velmora-demo-videos-%1").arg(::getuid());
}

void DemoService::start(const Options& options) {
    QStringList args = {QStringLiteral("--port"), QStringLiteral("0"),
                        QStringLiteral("--video-seconds"), QString::number(options.videoSeconds),
                        QStringLiteral("--rate"), QString::number(options.rate),
                        QStringLiteral("--video-cache"),
                        options.videoCache.isEmpty() ? SharedVideoCache() : options.videoCache};
    if (!options.dataFile.isEmpty()) args << QStringLiteral("--data") << options.dataFile;
    args << options.extraArguments;

    m_process.setProgram(BuiltProgram(QStringLiteral("velmora-demo-service")));
    m_process.setArguments(args);
    // Only the error output goes to the test's own; standard output stays piped, as the port line
    // is read from it.
    m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // The service must not outlive a test process that crashes.
    m_process.setChildProcessModifier([]() { ::prctl(PR_SET_PDEATHSIG, SIGTERM); });
    m_process.start();
    if (!m_process.waitForStarted(10000)) {
        m_error = QStringLiteral("cannot start %1: %2").arg(m_process.program(), m_process.errorString());
        return;
    }
    QByteArray out;
    const QDeadlineTimer deadline(60000);
    while (!deadline.hasExpired()) {
        // Looking for a line before the process state keeps a line printed just before an exit.
        // The short wait below lets both an exit and the 60 s deadline be noticed.
        if (m_process.canReadLine()) {
            out = m_process.readLine().trimmed();
            break;
        }
        if (m_process.state() == QProcess::NotRunning) break;
        m_process.waitForReadyRead(200);
    }
    // "listening 40123" gives 40123 after the 10 characters of the prefix; text that is no number
    // converts to 0 and falls through to the error.
    if (out.startsWith("listening ")) {
        m_port = out.mid(10).toInt();
        if (m_port > 0) return;
    }
    m_error = QStringLiteral("the demo service did not report its port (got \"%1\")").arg(QString::fromLatin1(out));
    m_process.kill();
    m_process.waitForFinished(2000);
}

bool DemoService::isRunning() const { return m_port > 0 && m_process.state() == QProcess::Running; }

QString DemoService::errorString() const { return m_error; }

int DemoService::port() const { return m_port; }

QString DemoService::baseUrl() const { return QStringLiteral("http://127.0.0.1:%1/").arg(m_port); }

QString DemoService::memberUrl(const QString& member) const { return baseUrl() + member + u'/'; }

QString DemoService::downloadPrefix() const { return QStringLiteral("http://localhost"); }

QString DemoService::downloadBase() const { return QStringLiteral("http://localhost:%1").arg(m_port); }

QByteArray DemoService::control(const QString& path, int timeoutMs) const {
    const Reply reply = get(baseUrl() + QStringLiteral("_control/") + path, nullptr, {}, timeoutMs);
    return reply.status == 200 ? reply.body : QByteArray();
}

QString DemoService::requestLog() const { return QString::fromUtf8(control(QStringLiteral("log"))); }

QStringList DemoService::requestBlocks() const {
    QStringList blocks = requestLog().split(QStringLiteral("\n\n"), Qt::SkipEmptyParts);
    // Extra newlines between blocks end up at the edge of a piece; pieces left empty by trimming
    // must not count as requests.
    for (QString& b : blocks) b = b.trimmed();
    blocks.removeAll(QString());
    return blocks;
}

void DemoService::clearLog() const { control(QStringLiteral("log/clear")); }

bool DemoService::login(QNetworkCookieJar* jar, const QString& member, const QString& user,
                        const QString& password) const {
    const QByteArray body = "user=" + FormValue(user) + "&password=" + FormValue(password) + "&member=" +
                            FormValue(member);
    const Reply reply =
        Exchange(baseUrl() + QStringLiteral("login"), "POST", body,
                 {{"Content-Type", "application/x-www-form-urlencoded"}}, nullptr, 15000);
    if (reply.status != 302 || reply.header("Location") != "/" + member.toLatin1() + "/") return false;
    QList<QNetworkCookie> cookies;
    // Qt joins repeated Set-Cookie headers into one value with newlines, so each line is parsed by
    // itself.
    for (const auto& h : reply.headers)
        if (h.first.compare("Set-Cookie", Qt::CaseInsensitive) == 0)
            for (const QByteArray& line : h.second.split('\n')) cookies += QNetworkCookie::parseCookies(line);
    if (cookies.isEmpty()) return false;
    // The jar is first touched here, so a refused login leaves its cookies as they were; it must
    // not be null.
    return jar->setCookiesFromUrl(cookies, QUrl(baseUrl()));
}

DemoService::Reply DemoService::get(const QString& url, QNetworkCookieJar* jar,
                                    const QList<QPair<QByteArray, QByteArray>>& headers, int timeoutMs) const {
    return Exchange(url, "GET", QByteArray(), headers, jar, timeoutMs);
}
