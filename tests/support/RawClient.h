#pragma once
// A raw TCP client for tests of the remote server: it records what it receives
// and whether the server closed it. It works in the test's own event loop, so
// the server in the same thread can answer while the test waits.
#include <QByteArray>
#include <QTcpSocket>

class RawClient {
public:
    explicit RawClient(quint16 port);
    bool connected() const { return socket.state() == QAbstractSocket::ConnectedState; }
    void send(const QByteArray& bytes) { socket.write(bytes); }  // written as soon as the connection stands

    QTcpSocket socket;
    QByteArray received;
    bool closed = false;
};

// A form POST of the remote page with `body` as its data.
QByteArray RemotePost(const QByteArray& body);
// A form value as a browser sends it for a Shift_JIS page.
QByteArray RemoteFormValue(const QString& value);
