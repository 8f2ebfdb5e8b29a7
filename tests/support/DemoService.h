#pragma once
// Runs the real demo karaoke service (velmora-demo-service) for a test, on an
// ephemeral port of 127.0.0.1, and talks to its control paths. The service
// process ends with this object (and with the test process, should it die).
//
//   DemoService service;                  // started, or QVERIFY(service.isRunning()) fails
//   QNetworkCookieJar jar;
//   service.login(&jar, "free");          // session cookie for 127.0.0.1 in the jar
//   service.control("set?delay_ms=3000"); // fault switches for following requests
//   service.control("set?silent=1");      // the next page is never answered ...
//   service.control("release");           // ... until now; stalled downloads go on too
//   service.requestLog();                 // what clients sent
//
// The helpers wait in a local event loop with a time-out, so they work from a
// test function without any set-up.
#include <QByteArray>
#include <QNetworkCookieJar>
#include <QProcess>
#include <QString>
#include <QStringList>

class DemoService {
public:
    struct Options {
        int videoSeconds = 8;      // short videos are quick to make
        qint64 rate = 0;           // download bytes per second; 0 = unlimited
        QString videoCache;        // empty: SharedVideoCache(), so videos are made once per machine
        QString dataFile;          // empty: the bundled catalogue
        QStringList extraArguments;
    };

    DemoService();  // default Options
    explicit DemoService(const Options& options);
    ~DemoService();
    DemoService(const DemoService&) = delete;
    DemoService& operator=(const DemoService&) = delete;

    bool isRunning() const;
    QString errorString() const;  // why it did not start
    int port() const;

    QString baseUrl() const;         // "http://127.0.0.1:PORT/"
    QString memberUrl(const QString& member = QStringLiteral("free")) const;  // baseUrl + member + "/"
    QString downloadPrefix() const;  // "http://localhost", the player's DownloadLinkPrefix for this service
    QString downloadBase() const;    // "http://localhost:PORT", the start of every download link

    // GET /_control/<path> (e.g. "set?delay_ms=12000", "reset", "log/clear");
    // returns the answer body, empty on failure.
    QByteArray control(const QString& path, int timeoutMs = 60000) const;
    // Every request seen since the last clearLog(): per request, the request
    // line and header lines as received, blocks separated by an empty line.
    QString requestLog() const;
    // The same split into blocks, one per request.
    QStringList requestBlocks() const;
    void clearLog() const;

    // POSTs the login form and puts the session cookie into `jar` for
    // baseUrl(). True when the service accepted it (302 to /<member>/).
    bool login(QNetworkCookieJar* jar, const QString& member = QStringLiteral("free"),
               const QString& user = QStringLiteral("demo"), const QString& password = QStringLiteral("demo")) const;

    // A plain GET of a URL, optionally with the cookies of `jar`; waits for the
    // whole answer. For quick checks in tests, not a stand-in for the player.
    struct Reply {
        int status = 0;        // 0: no answer
        QByteArray body;       // as sent (still compressed when it was)
        QList<QPair<QByteArray, QByteArray>> headers;
        QByteArray header(const QByteArray& name) const;
    };
    Reply get(const QString& url, QNetworkCookieJar* jar = nullptr, const QList<QPair<QByteArray, QByteArray>>& headers = {},
              int timeoutMs = 60000) const;

    // The folder shared by all tests on this machine for the generated videos.
    static QString SharedVideoCache();

private:
    void start(const Options& options);

    QProcess m_process;
    int m_port = 0;
    QString m_error;
};
