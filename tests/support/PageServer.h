#pragma once
// A small HTTP server on 127.0.0.1 for pages the demo service never sends:
// chosen bodies and content codings, pages that arrive late or never, and a
// log of every request head exactly as it arrived. One request per connection.
#include <QByteArray>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPair>
#include <QString>
#include <QTcpServer>

class QTcpSocket;

class PageServer : public QObject {
    Q_OBJECT
public:
    struct Page {
        QByteArray body;          // sent as it is (already coded when `coding` is set)
        int status = 200;
        QByteArray coding;        // Content-Encoding value, empty for none
        QList<QPair<QByteArray, QByteArray>> headers;
        int delayMs = 0;          // answer this late
        qint64 stallAfter = -1;   // send the head and this many body bytes, then nothing more
        int chunkSize = 0;        // > 0: chunked transfer coding with chunks of this size
        bool noLength = false;    // no Content-Length: the body ends with the connection
        QByteArray rawHead;       // sent instead of the status and header lines, exactly as it is
        QByteArray endless;       // after the body, sent again and again for as long as it is read
    };

    PageServer();
    ~PageServer() override;

    QString baseUrl() const;  // "http://127.0.0.1:PORT/"
    QString host() const;     // "127.0.0.1:PORT"
    void close();             // stop listening: new connections are refused

    // The page for a request target ("/free/a.php?x=1"); a target without a
    // page of its own falls back to its path, then to a 404.
    void setPage(const QByteArray& target, const Page& page);
    // A CP932 HTML page with status 200.
    void setHtml(const QByteArray& target, const QString& html, int delayMs = 0);

    QList<QByteArray> heads;  // request line and header lines, CR LF kept, per request
    QList<QByteArray> targets() const;  // the request targets, in order

    // Bodies in the three codings a server may use for "gzip, deflate".
    static QByteArray Gzip(const QByteArray& data);
    static QByteArray Zlib(const QByteArray& data);
    static QByteArray RawDeflate(const QByteArray& data);
    // gzip of `size` zero bytes, made piece by piece: a small body that
    // inflates to a great deal.
    static QByteArray GzipOfZeros(qint64 size);

private:
    void serve(QTcpSocket* socket, const QByteArray& head);

    QTcpServer m_server;
    QHash<QByteArray, Page> m_pages;
};
