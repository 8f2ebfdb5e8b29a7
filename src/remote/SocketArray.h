#pragma once
// The remote server's sockets as a control array: element 0 listens, elements
// 1 and up each carry one connection, are created on demand and reused once
// closed. Events are raised with the element's index; the owner decides which
// element takes a connection and when one is closed.
#include <QByteArray>
#include <QHash>
#include <QHostAddress>
#include <QObject>
#include <QVector>

class QTcpServer;
class QTcpSocket;

namespace remote {

// The states the server tests.
enum SocketState { sckClosed = 0, sckListening = 2, sckConnected = 7, sckClosing = 8, sckError = 9 };

class SocketArray : public QObject {
    Q_OBJECT
public:
    // Room for connection elements 1 to `lastElement`.
    explicit SocketArray(int lastElement, QObject* parent = nullptr);
    ~SocketArray() override;

    // Element 0 listens on `port` (0: any free port) on every address.
    bool Listen(quint16 port, const QHostAddress& address = QHostAddress::Any);
    quint16 LocalPort() const;  // the port element 0 listens on, 0 when it does not

    // Creates element `index` (closed); elements below it must exist.
    void Load(int index);

    int State(int index) const;
    // Counts the connections an element has carried; a handler that lets other
    // events run compares it to know that its connection is still the same one.
    quint64 Serial(int index) const;
    // What the element has sent that the system has not taken yet.
    qint64 BytesToWrite(int index) const;

    // The address of the peer of the pending connection `requestId`.
    QHostAddress PendingPeer(qint64 requestId) const;
    // Takes the pending connection `requestId` on element `index`. A connection
    // whose peer already left leaves the element closed.
    void Accept(int index, qint64 requestId);
    QByteArray GetData(int index);
    void SendData(int index, const QByteArray& data);
    void Close(int index);

signals:
    // A connection waits on element 0; unless the handler accepts it, it is closed.
    void ConnectionRequest(int index, qint64 requestId);
    void DataArrival(int index, qint64 bytesTotal);
    void SendComplete(int index);
    void PeerClosed(int index);
    void Error(int index, int number, const QString& description);

private:
    struct Element {
        QTcpSocket* socket = nullptr;
        int state = sckClosed;
        quint64 serial = 0;
        bool sending = false;
    };
    void OnNewConnection();
    void Wire(int index, QTcpSocket* socket);
    void AnnounceData(int index, quint64 serial);
    void Release(QTcpSocket* socket);
    bool Valid(int index) const { return index > 0 && index < m_Elements.size(); }

    QTcpServer* m_Server = nullptr;
    QVector<Element> m_Elements;  // [0] stands for the listener
    QHash<qint64, QTcpSocket*> m_Pending;
    qint64 m_NextRequest = 0;
};

}  // namespace remote
