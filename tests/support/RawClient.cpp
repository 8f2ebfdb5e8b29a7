#include "support/RawClient.h"

#include "platform/Cp932.h"

#include <QHostAddress>

RawClient::RawClient(quint16 port) {
    QObject::connect(&socket, &QTcpSocket::readyRead, [this] { received += socket.readAll(); });
    QObject::connect(&socket, &QTcpSocket::disconnected, [this] { closed = true; });
    // A peer cut off while it still writes may see a reset instead.
    QObject::connect(&socket, &QTcpSocket::errorOccurred, [this] {
        received += socket.readAll();
        closed = true;
    });
    socket.connectToHost(QHostAddress::LocalHost, port);
}

QByteArray RemotePost(const QByteArray& body) {
    return "POST /karaoke.asp HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/x-www-form-urlencoded\r\n"
           "Content-Length: " +
           QByteArray::number(body.size()) + "\r\n\r\n" + body;
}

QByteArray RemoteFormValue(const QString& value) {
    return platform::ToCp932(value).toPercentEncoding("", " ").replace(' ', '+');
}
