#include "support/RawClient.h"

#include "platform/Cp932.h"

#include <QHostAddress>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

RawClient::RawClient(quint16 port, const QHostAddress& from) {
    QObject::connect(&socket, &QTcpSocket::readyRead, [this] { received += socket.readAll(); });
    QObject::connect(&socket, &QTcpSocket::disconnected, [this] { closed = true; });
    // A peer cut off while it still writes may see a reset instead.
    QObject::connect(&socket, &QTcpSocket::errorOccurred, [this] {
        received += socket.readAll();
        closed = true;
    });
    if (!from.isNull()) socket.bind(from);
    socket.connectToHost(QHostAddress::LocalHost, port);
}

NeverReadingPeer::NeverReadingPeer(quint16 port, const QHostAddress& from) {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0) return;
    // Set before connecting, so the window the peer offers stays this small.
    const int receiveBuffer = 4096;
    ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &receiveBuffer, sizeof receiveBuffer);
    if (!from.isNull()) {
        sockaddr_in source{};
        source.sin_family = AF_INET;
        source.sin_addr.s_addr = htonl(from.toIPv4Address());
        if (::bind(fd, reinterpret_cast<const sockaddr*>(&source), sizeof source) != 0) {
            ::close(fd);
            return;
        }
    }
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // A listening socket on loopback completes the connection at once, before
    // the server has taken it.
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        ::close(fd);
        return;
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
    m_Fd = fd;
}

NeverReadingPeer::~NeverReadingPeer() {
    if (m_Fd >= 0) ::close(m_Fd);
}

bool NeverReadingPeer::send(const QByteArray& bytes) {
    return m_Fd >= 0 && ::send(m_Fd, bytes.constData(), bytes.size(), MSG_NOSIGNAL) > 0;
}

QByteArray RemotePost(const QByteArray& body) {
    return "POST /karaoke.asp HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/x-www-form-urlencoded\r\n"
           "Content-Length: " +
           QByteArray::number(body.size()) + "\r\n\r\n" + body;
}

QByteArray RemoteFormValue(const QString& value) {
    return platform::ToCp932(value).toPercentEncoding("", " ").replace(' ', '+');
}
