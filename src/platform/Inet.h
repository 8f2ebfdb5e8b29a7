#pragma once
// The Internet transfer control: one HTTP request at a time, polled by the
// caller. The request line carries the address's path and query byte for byte,
// the caller's header block follows as written and in its order (then the
// cookie line of the shared jar), and gzip/deflate bodies are undone here. One
// cookie jar serves the whole program (the login browser fills it).
#include <QByteArrayView>
#include <QObject>
#include <QString>

class QNetworkCookieJar;

namespace platform {

class Inet : public QObject {
    Q_OBJECT
public:
    explicit Inet(QObject* parent = nullptr);
    ~Inet() override;

    // Starts a request; `headers` are lines joined by CR LF. A running
    // transfer is cancelled first. An address that is not http(s) ends at once.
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
    // The text GetChunk makes of body bytes: exactly FromCp932's result (an
    // invalid byte becomes U+FFFD), from a table built once, because pages are
    // read while the window waits and the general converter is slow for them.
    static QString DecodeText(QByteArrayView bytes);

private:
    void Send();
    QByteArray RequestHead() const;
    void Received(const QByteArray& bytes);
    bool ReadHead(const QByteArray& head);  // false for an interim 1xx answer
    bool ReadBody();                        // true when the body is complete
    void Finish();

    struct Impl;
    Impl* d;
};

}  // namespace platform
