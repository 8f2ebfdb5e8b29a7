#pragma once
// The Internet transfer control: one HTTP GET at a time, polled by the caller.
// Sends the caller's header block as written and undoes gzip/deflate bodies
// itself. One cookie jar serves the whole program (the login browser fills it).
#include <QObject>
#include <QString>

class QNetworkCookieJar;
class QNetworkReply;
class QUrl;

namespace platform {

class Inet : public QObject {
    Q_OBJECT
public:
    explicit Inet(QObject* parent = nullptr);
    ~Inet() override;

    // Starts a request; `headers` are lines joined by CR LF. A running
    // transfer is cancelled first.
    void Execute(const QString& url, const QString& method, const QString& data, const QString& headers);
    // True until the transfer has ended (finished, failed or cancelled).
    bool StillExecuting() const;
    // Up to `size` bytes of the body received so far (gzip and deflate undone),
    // as CP932 text; each call goes on where the last one stopped.
    QString GetChunk(int size);
    // Ends the transfer; StillExecuting() is false at once.
    void Cancel();
    // The control's numeric request option (a time-out in seconds; 0 = none).
    void setRequestTimeout(int seconds);

    static QNetworkCookieJar* SharedCookieJar();

private:
    void Send(const QUrl& url, const QByteArray& verb, const QByteArray& payload);
    void Finished(QNetworkReply* reply);

    struct Impl;
    Impl* d;
};

}  // namespace platform
