#include "remote/SocketArray.h"

#include <QTcpServer>
#include <QTcpSocket>

namespace remote {
namespace {

constexpr int kSystemSendBuffer = 64 * 1024;

}  // namespace

SocketArray::SocketArray(int lastElement, QObject* parent) : QObject(parent), m_Elements(1) {
    m_Server = new QTcpServer(this);
    // Room in the system's queue for a burst of connections as large as the
    // array: each is then taken or refused at once instead of waiting for its
    // peer to try again.
    m_Server->setListenBacklogSize(lastElement + 1);
    m_Server->setMaxPendingConnections(lastElement + 1);
    connect(m_Server, &QTcpServer::newConnection, this, &SocketArray::OnNewConnection);
}

SocketArray::~SocketArray() {
    for (Element& e : m_Elements)
        if (e.socket) {
            e.socket->disconnect(this);
            e.socket->abort();
        }
}

bool SocketArray::Listen(quint16 port, const QHostAddress& address) {
    if (m_Server->isListening()) m_Server->close();
    const bool ok = m_Server->listen(address, port);
    m_Elements[0].state = ok ? sckListening : sckClosed;
    return ok;
}

quint16 SocketArray::LocalPort() const {
    return m_Server->isListening() ? m_Server->serverPort() : 0;
}

void SocketArray::Load(int index) {
    if (index >= m_Elements.size()) m_Elements.resize(index + 1);
}

int SocketArray::State(int index) const {
    if (index == 0) return m_Elements[0].state;
    return Valid(index) ? m_Elements[index].state : sckClosed;
}

quint64 SocketArray::Serial(int index) const {
    return Valid(index) ? m_Elements[index].serial : 0;
}

qint64 SocketArray::BytesToWrite(int index) const {
    return Valid(index) && m_Elements[index].socket ? m_Elements[index].socket->bytesToWrite() : 0;
}

void SocketArray::OnNewConnection() {
    while (QTcpSocket* socket = m_Server->nextPendingConnection()) {
        socket->setParent(this);
        const qint64 id = ++m_NextRequest;
        m_Pending.insert(id, socket);
        emit ConnectionRequest(0, id);
        // Not taken (every element busy): refused at once rather than left waiting.
        if (QTcpSocket* left = m_Pending.take(id)) Release(left);
    }
}

QHostAddress SocketArray::PendingPeer(qint64 requestId) const {
    const QTcpSocket* socket = m_Pending.value(requestId);
    return socket ? socket->peerAddress() : QHostAddress();
}

void SocketArray::Accept(int index, qint64 requestId) {
    QTcpSocket* socket = m_Pending.take(requestId);
    if (!socket || !Valid(index)) {
        if (socket) Release(socket);
        return;
    }
    Element& e = m_Elements[index];
    if (e.socket) Release(e.socket);
    e.socket = nullptr;
    e.state = sckClosed;
    e.sending = false;
    ++e.serial;
    if (socket->state() != QAbstractSocket::ConnectedState && socket->bytesAvailable() == 0) {
        Release(socket);  // the peer gave up before it was taken
        return;
    }
    e.socket = socket;
    e.state = sckConnected;
    // The system's own buffer for what goes out stays small: it would otherwise
    // grow to megabytes for each peer that does not read, taking memory and
    // the copying into it away from everyone else. Plenty for a phone on the LAN.
    socket->setSocketOption(QAbstractSocket::SendBufferSizeSocketOption, kSystemSendBuffer);
    Wire(index, socket);
    // Data that came with the connection is announced like any later data.
    if (socket->bytesAvailable() > 0) AnnounceData(index, e.serial);
}

// Raised from the event loop, never inside the socket's own signal: the handler
// may start a song and wait for it letting events run, and meanwhile the peer
// may leave and its socket be deleted, which must not happen under the
// socket's own signal.
void SocketArray::AnnounceData(int index, quint64 serial) {
    QMetaObject::invokeMethod(
        this,
        [this, index, serial] {
            const Element& now = m_Elements[index];
            if (now.serial == serial && now.socket && now.socket->bytesAvailable() > 0)
                emit DataArrival(index, now.socket->bytesAvailable());
        },
        Qt::QueuedConnection);
}

void SocketArray::Wire(int index, QTcpSocket* socket) {
    const quint64 serial = m_Elements[index].serial;
    const auto current = [this, index, serial] {
        return m_Elements[index].serial == serial ? &m_Elements[index] : nullptr;
    };
    connect(socket, &QTcpSocket::readyRead, this, [this, index, serial] { AnnounceData(index, serial); });
    connect(socket, &QTcpSocket::bytesWritten, this, [this, index, socket, current] {
        Element* e = current();
        if (!e || !e->sending || socket->bytesToWrite() > 0) return;
        e->sending = false;
        emit SendComplete(index);
    });
    connect(socket, &QTcpSocket::disconnected, this, [this, index, current] {
        Element* e = current();
        if (!e || e->state != sckConnected) return;
        e->state = sckClosing;
        emit PeerClosed(index);
    });
    connect(socket, &QTcpSocket::errorOccurred, this, [this, index, socket, current](QAbstractSocket::SocketError error) {
        Element* e = current();
        // The peer's orderly close is reported as a disconnection, not a fault.
        if (!e || error == QAbstractSocket::RemoteHostClosedError) return;
        if (e->state == sckClosed) return;
        e->state = sckError;
        emit Error(index, static_cast<int>(error), socket->errorString());
    });
}

QByteArray SocketArray::GetData(int index) {
    if (!Valid(index) || !m_Elements[index].socket) return {};
    return m_Elements[index].socket->readAll();
}

void SocketArray::SendData(int index, const QByteArray& data) {
    if (!Valid(index)) return;
    Element& e = m_Elements[index];
    if (!e.socket || e.state == sckClosed || e.state == sckError) return;
    e.sending = true;
    e.socket->write(data);
}

void SocketArray::Close(int index) {
    if (!Valid(index)) return;
    Element& e = m_Elements[index];
    if (e.socket) Release(e.socket);
    e.socket = nullptr;
    e.state = sckClosed;
    e.sending = false;
}

void SocketArray::Release(QTcpSocket* socket) {
    socket->disconnect(this);
    // Whatever was written is on its way; close and let the object go once the
    // event that may still be using it has returned.
    socket->disconnectFromHost();
    if (socket->state() != QAbstractSocket::UnconnectedState) socket->abort();
    socket->deleteLater();
}

}  // namespace remote
