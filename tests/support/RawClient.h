#pragma once
// A raw TCP client for tests of the remote server: it records what it receives
// and whether the server closed it. It works in the test's own event loop, so
// the server in the same thread can answer while the test waits.
#include <QByteArray>
#include <QHostAddress>
#include <QTcpSocket>

// `from`: the loopback address the peer sends from (127.0.0.2 …), so tests can
// stand for several devices; by default the system's choice.
class RawClient {
public:
    explicit RawClient(quint16 port, const QHostAddress& from = QHostAddress());
    bool connected() const { return socket.state() == QAbstractSocket::ConnectedState; }
    void send(const QByteArray& bytes) { socket.write(bytes); }  // written as soon as the connection stands

    QTcpSocket socket;
    QByteArray received;
    bool closed = false;
};

// A peer that sends but never reads: a plain socket with a small receive
// buffer, so what the server answers stays queued on the server's side.
class NeverReadingPeer {
public:
    explicit NeverReadingPeer(quint16 port, const QHostAddress& from = QHostAddress());
    ~NeverReadingPeer();
    NeverReadingPeer(const NeverReadingPeer&) = delete;
    NeverReadingPeer& operator=(const NeverReadingPeer&) = delete;
    bool connected() const { return m_Fd >= 0; }
    // Sends without waiting; false when the system takes none of it now.
    bool send(const QByteArray& bytes);

private:
    int m_Fd = -1;
};

// A form POST of the remote page with `body` as its data.
QByteArray RemotePost(const QByteArray& body);
// A form value as a browser sends it for a Shift_JIS page.
QByteArray RemoteFormValue(const QString& value);
