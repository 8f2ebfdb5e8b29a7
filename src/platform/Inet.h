#pragma once
// The Internet transfer control: one HTTP request at a time, polled by the
// caller. The request line carries the address's path and query byte for byte,
// the caller's header block follows as written and in its order (then the
// cookie line of the shared jar), and gzip/deflate bodies are undone here. One
// cookie jar serves the whole program (the login browser fills it). Redirects
// are followed only to the host and port the request was sent to.
//
// The control is the socket glue only: HttpRequestHead writes what is sent and
// HttpReader reads what comes back, within its bounds.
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
    // Counts the requests started; a caller that lets events run while it
    // waits compares it to know that the answer the control holds is still
    // the answer to its own request, not to one started meanwhile.
    quint64 RequestSerial() const;
    // Up to `size` bytes of the body received so far (gzip and deflate undone),
    // as CP932 text; each call goes on where the last one stopped.
    QString GetChunk(int size);
    // Ends the transfer; StillExecuting() is false at once.
    void Cancel();
    // The control's numeric request option (a time-out in seconds; 0 = none).
    void setRequestTimeout(int seconds);

    static QNetworkCookieJar* SharedCookieJar();

private:
    void Send();
    void Pull();          // reads what the socket holds into the response
    void TakeHead();      // cookies and redirect of the response's head, once
    void Finish();        // the response has ended: follow a redirect or end
    void DropSocket();
    void EndTransfer();

    struct Impl;
    Impl* d;
};

}  // namespace platform
