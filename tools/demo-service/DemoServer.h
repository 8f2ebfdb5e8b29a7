#pragma once
// The demo karaoke service's HTTP server: one thread, event driven, many
// connections at once (pages, slow downloads and videos being made).
#include "DemoHttp.h"
#include "DemoPages.h"
#include "core/Config.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QFile>
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QStringList>

#include <deque>
#include <memory>

class QTcpServer;
class QTcpSocket;
class QTimer;

namespace demo {

class VideoMaker;
class DemoServer;

// Fault switches for tests, set over /_control/set; each applies to requests
// that arrive after it was set.
struct Switches {
    int delayMs = 0;         // every page answer waits this long (not downloads)
    bool errorPage = false;  // pages are answered with a 500 error page
    bool truncate = false;   // page bodies are cut to half their bytes
    bool noLink = false;     // streaming pages come without the download link
    bool noPlainRanking = false;  // the ranking page lists no plain (B0000) variant
    qint64 stallAfter = 0;   // downloads send this many bytes, then nothing (connection kept)
    qint64 cutAfter = 0;     // downloads send this many bytes, then the connection is closed
    qint64 rate = 0;         // download rate in bytes per second; 0 = as fast as possible
    qint64 htmlDownload = 0;    // downloads are answered 200 with an HTML page of at least this many bytes
    bool noLength = false;      // downloads announce no length: the body ends where the connection does
    // Pages that never come: after `silentAfter` more page requests have been
    // answered, the next `silent` ones get no answer at all (the connection
    // stays open) until /_control/release. Counted down as requests arrive.
    int silentAfter = 0;
    int silent = 0;
};

class Connection : public QObject {
    Q_OBJECT
public:
    Connection(QTcpSocket* socket, DemoServer* server);
    ~Connection() override;

    QTcpSocket* socket() const { return m_socket; }
    // Sends a complete response; the next pipelined request is read afterwards.
    void send(const QByteArray& response, bool keepAlive);
    // Sends the head, then streams [first, first + length) of the file paced by
    // pump(). The file is taken over.
    void startDownload(const QByteArray& head, std::unique_ptr<QFile> file, qint64 first, qint64 length,
                       const Switches& switches, bool keepAlive);
    bool downloading() const { return m_file != nullptr && !m_stalled; }  // still needs the pacer
    // Called by the server's pacing timer.
    void pump();
    // A stalled download goes on to its end; false when it was not stalled.
    bool resume();

private:
    void readMore();
    void next();
    void finishDownload();

    QTcpSocket* m_socket;
    DemoServer* m_server;
    QByteArray m_in;
    bool m_busy = false;  // a request is being answered
    bool m_closing = false;
    QTimer* m_idle;

    // Download in progress.
    std::unique_ptr<QFile> m_file;
    qint64 m_left = 0;       // bytes of the body still to send
    qint64 m_sent = 0;       // body bytes sent
    qint64 m_limit = -1;     // stall or cut after this many bytes (-1: none)
    bool m_cut = false;      // at the limit: close (true) or stall (false)
    bool m_stalled = false;
    bool m_keepAlive = false;
    qint64 m_rate = 0;
    double m_budget = 0;
    QElapsedTimer m_clock;
    qint64 m_lastTick = 0;
};

class DemoServer : public QObject {
    Q_OBJECT
public:
    struct Options {
        quint16 port = kDemoServicePort;
        QString dataFile;
        QString videoCache;
        int videoSeconds = 30;
        qint64 rate = 250000;
        QString downloadHost = QStringLiteral("localhost");
        QString ffmpeg = QStringLiteral("ffmpeg");
        bool verbose = false;
        // Serve member pages without a login, as one shared guest session
        // (for a player whose login window cannot log in yet).
        bool openSession = false;
    };

    explicit DemoServer(Options options, QObject* parent = nullptr);
    ~DemoServer() override;

    // Loads the catalogue and listens on 127.0.0.1 (and ::1 on the same port
    // when the system has it). False with `error` set when that fails.
    bool start(QString* error);
    quint16 port() const { return m_port; }

    // For Connection.
    void handle(Connection* connection, const HttpRequest& request);
    void sendSimple(Connection* connection, int status, const QByteArray& reason, bool keepAlive);
    void downloadStarted(Connection* connection);
    void connectionGone(Connection* connection);

private:
    struct Session {
        QString member;
        QString user;
        QVector<int> lastList;  // song indices of the last song list, for ?start= paging
        QString lastHeading;
        qint64 lastUsed = 0;
    };
    struct Response {
        int status = 200;
        QByteArray reason = "OK";
        QList<QPair<QByteArray, QByteArray>> headers;
        QString html;  // sent as CP932
    };

    void handleControl(Connection* connection, const HttpRequest& request);
    void handleDownload(Connection* connection, const HttpRequest& request);
    Response route(const HttpRequest& request, const Switches& switches);
    Response memberPage(const HttpRequest& request, const QString& member, const QByteArray& rest, Session& session,
                        const Switches& switches);
    Response login(const HttpRequest& request);
    Session* session(const HttpRequest& request, QByteArray* token = nullptr);
    void sendPage(Connection* connection, const HttpRequest& request, Response response, const Switches& switches,
                  bool silent = false);
    bool takeSilence();  // counts a page request down the silence switches
    // A response head; a `length` below 0 announces none.
    QByteArray head(int status, const QByteArray& reason, const QList<QPair<QByteArray, QByteArray>>& headers,
                    qint64 length, bool keepAlive) const;
    QString downloadBase() const;
    void log(const HttpRequest& request);
    void pumpAll();

    Options m_options;
    DemoCatalogue m_catalogue;
    QString m_rankingPage;
    QString m_rankingPageNoPlain;
    QTcpServer* m_server4 = nullptr;
    QTcpServer* m_server6 = nullptr;
    quint16 m_port = 0;
    VideoMaker* m_videos = nullptr;
    Switches m_switches;
    QHash<QByteArray, Session> m_sessions;
    Session m_guest;  // the one session of --open-session
    qint64 m_sessionClock = 0;
    std::deque<QByteArray> m_log;
    struct HeldAnswer {
        QPointer<Connection> connection;
        QByteArray bytes;
        bool keepAlive = false;
    };
    QList<HeldAnswer> m_held;  // page answers kept back by the silence switches
    QSet<Connection*> m_connections;
    QSet<Connection*> m_downloads;
    QTimer* m_pacer = nullptr;
};

}  // namespace demo
