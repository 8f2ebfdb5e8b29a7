// The remote-control server of the main window: accepts connections into the
// socket array, frames each connection's one request, checks who sends it,
// runs its action and answers with the remote page. Actions let other events
// run while they wait; a request that arrives meanwhile does not run its
// action inside that wait but waits its turn, and its element is not handed
// to another connection until it has been handled. So every handler re-reads
// the element's state after the action: its peer may have left meanwhile.
#include "core/Shared.h"
#include "mainwindow/Form1.h"
#include "platform/MessageBox.h"
#include "remote/PageCache.h"
#include "remote/RequestFraming.h"
#include "remote/RequestParams.h"
#include "remote/SenderCheck.h"
#include "remote/SocketArray.h"
#include "remote/WebPorts.h"
#include "remote/modGetIP.h"
#include "remote/modWebGeneral.h"
#include "remote/modWebPages.h"

#include <QInputDialog>
#include <QLabel>
#include <QTimer>
#include <algorithm>
#include <utility>

namespace {

const QString kPortTakenMessage = QStringLiteral(
    "指定したポート番号はほかのアプリケーションが使用中で開けません。\r\n"
    "次に表示される空きポート番号から新しいポート番号を選択してください。");

quint16 AskForPort(QWidget* owner, const QList<quint16>& ports) {
    if (ports.isEmpty()) return 0;
    QStringList items;
    for (quint16 port : ports) items << QString::number(port);
    bool ok = false;
    const QString chosen = QInputDialog::getItem(owner, QStringLiteral("Velmora_player"),
                                                 QStringLiteral("新しいポート番号"), items, 0, false, &ok);
    return ok ? static_cast<quint16>(chosen.toUInt()) : 0;
}

}  // namespace

void Form1::InitWebServer() {
    m_SocketCount = 0;
    m_Port = m_RemotePort;
    if (!sckServer) {
        sckServer = new remote::SocketArray(remote::kLastElement, this);
        connect(sckServer, &remote::SocketArray::ConnectionRequest, this, &Form1::sckServer_ConnectionRequest);
        connect(sckServer, &remote::SocketArray::DataArrival, this, &Form1::sckServer_DataArrival);
        connect(sckServer, &remote::SocketArray::SendComplete, this, &Form1::sckServer_SendComplete);
        connect(sckServer, &remote::SocketArray::PeerClosed, this, &Form1::sckServer_Close);
        connect(sckServer, &remote::SocketArray::Error, this, &Form1::sckServer_Error);
        m_RequestWatch = new QTimer(this);
        connect(m_RequestWatch, &QTimer::timeout, this, &Form1::WatchRequests);
        m_PageCache = new remote::PageCache(this);
        WatchRemotePageLists();
    }
    m_RequestWatch->start(std::clamp(m_RequestTimeLimitMs / 4, 50, 1000));

    if (!sckServer->Listen(static_cast<quint16>(m_Port)) && !ListenOnOfferedPort()) {
        m_Port = 0;
        m_RequestWatch->stop();
        return;
    }
    m_Port = sckServer->LocalPort();
    if (m_Port != 88)
        lblIP->setText(QStringLiteral("http://") + modGetIP::GetIPAddress() + QLatin1Char(':') + QString::number(m_Port));
}

// Ports below 1024 need privileges, so for a normal user port 88 fails like a
// taken one: the message's promise is kept with free ports that anyone may
// open. A chosen port that cannot be opened after all (taken meanwhile) is
// said again, with the list as it is then; false when none is chosen.
bool Form1::ListenOnOfferedPort() {
    for (;;) {
        platform::MsgExclamation(kPortTakenMessage, this);
        const QList<quint16> ports = remote::FreePorts(5);
        const quint16 chosen = m_ChooseWebPort ? m_ChooseWebPort(ports) : AskForPort(this, ports);
        if (chosen == 0) return false;
        if (sckServer->Listen(chosen)) return true;
    }
}

QByteArray Form1::RemoteReceived(int Index) const {
    return Index > 0 && Index <= remote::kLastElement ? m_Connections[Index].received : QByteArray();
}

int Form1::RemoteActionDepth() const {
    return static_cast<int>(std::count_if(m_Connections.begin(), m_Connections.end(), [](const remote::Connection& c) {
        return c.stage == remote::Stage::Handling;
    }));
}

bool Form1::ElementFree(int Index) const {
    return sckServer->State(Index) == remote::sckClosed && !m_Connections[Index].Busy();
}

int Form1::ElementsHeldBy(const QHostAddress& peer) const {
    int held = 0;
    for (int i = 1; i <= m_SocketCount; ++i)
        if (!ElementFree(i) && m_Connections[i].peer == peer) ++held;
    return held;
}

void Form1::sckServer_ConnectionRequest(int Index, qint64 requestID) {
    if (Index != 0) return;
    // One device holds a small share of the elements at most; a connection
    // beyond it is not taken, and the socket array refuses it at once.
    const QHostAddress peer = sckServer->PendingPeer(requestID);
    if (ElementsHeldBy(peer) >= remote::kElementsPerPeer) return;
    int chosen = 0;
    for (int i = 1; i <= m_SocketCount; ++i)
        if (ElementFree(i)) {
            chosen = i;
            break;
        }
    if (chosen == 0) {
        // Every element busy: the connection is not taken and the socket array refuses it.
        if (m_SocketCount >= remote::kLastElement) return;
        ++m_SocketCount;
        sckServer->Load(m_SocketCount);
        chosen = m_SocketCount;
    }
    // A new connection starts with nothing of the one before it.
    remote::Connection& connection = m_Connections[chosen];
    connection = remote::Connection();
    connection.peer = peer;
    connection.deadline = QDeadlineTimer(m_RequestTimeLimitMs);
    sckServer->Accept(chosen, requestID);
}

void Form1::sckServer_DataArrival(int Index, qint64) {
    if (Index <= 0 || Index > remote::kLastElement) return;
    remote::Connection& connection = m_Connections[Index];
    const QByteArray data = sckServer->GetData(Index);
    // One request per connection: once it is framed, what the peer sends is
    // still read, so it waits nowhere, and dropped unframed.
    if (connection.stage != remote::Stage::Receiving) return;
    connection.received += data;

    remote::FramedRequest request;
    switch (remote::FrameRequest(connection.received, &request, connection.scan)) {
    case remote::FrameStatus::Incomplete:
        // The rest comes with the next data event; nothing waits here, so a
        // peer sending a byte at a time holds up no one.
        return;
    case remote::FrameStatus::TooLarge:
        DropConnection(Index);
        return;
    case remote::FrameStatus::Complete: break;
    }
    connection.ForgetRequest();
    connection.stage = remote::Stage::Done;
    // Who sends it is checked before anything is done.
    if (remote::CheckSender(request, modGetIP::HostName()) != remote::Sender::Accepted) {
        Answer(Index, remote::kStatusForbidden, QByteArray());
        return;
    }
    if (!request.served) return;

    remote::RequestValues values = remote::ReadRequestValues(request.path, request.params);
    // Asking for the page only: the page as it stands, at once.
    if (!remote::CarriesAction(values)) {
        AnswerWithPage(Index);
        return;
    }
    connection.request = std::move(values);
    if (m_RemoteActionRunning) {
        // Not inside the running action's wait: the request waits its turn,
        // so actions never nest, and a phone's Play or key press is not lost.
        if (m_WaitingElements.size() >= remote::kWaitingRequests) {
            AnswerWithPage(Index);
            return;
        }
        connection.stage = remote::Stage::Waiting;
        m_WaitingElements.append(Index);
        return;
    }
    RunRemoteRequest(Index);
    RunWaitingRequests();
}

// The request's action, then its answer. The element's record stays this
// connection's (a busy element is never handed on), but its peer may have
// left while the action waited: then the answer goes nowhere.
void Form1::RunRemoteRequest(int Index) {
    remote::Connection& connection = m_Connections[Index];
    connection.stage = remote::Stage::Handling;
    m_RemoteActionRunning = true;
    ProcessWebRequest(connection.request);
    m_RemoteActionRunning = false;
    connection.stage = remote::Stage::Done;
    connection.request = remote::RequestValues();
    AnswerWithPage(Index);
}

// The requests that came while an action ran, in the order they came, each
// once the one before it has returned.
void Form1::RunWaitingRequests() {
    while (!m_RemoteActionRunning && !m_WaitingElements.isEmpty()) RunRemoteRequest(m_WaitingElements.takeFirst());
}

void Form1::AnswerWithPage(int Index) {
    const int state = sckServer->State(Index);
    if (state == remote::sckClosed || state == remote::sckError) return;
    Answer(Index, remote::kStatusOk, RemotePageBytes());
}

// The answer goes out as the peer takes it, a piece at a time; the element
// closes once it has gone. A connection already closed gets nothing.
void Form1::Answer(int Index, QByteArrayView status, const QByteArray& page) {
    remote::Connection& connection = m_Connections[Index];
    connection.closeAfterSend = true;
    const int state = sckServer->State(Index);
    if (state == remote::sckClosed || state == remote::sckError) return;
    connection.head = remote::ResponseHead(status, page.size(), modWebGeneral::HttpDate());
    connection.page = page;
    connection.sent = 0;
    // The answer gets its own time to leave.
    connection.deadline = QDeadlineTimer(m_RequestTimeLimitMs);
    SendNextPiece(Index);
}

void Form1::SendNextPiece(int Index) {
    sckServer->SendData(Index, m_Connections[Index].NextPiece(remote::kAnswerPiece));
}

void Form1::sckServer_SendComplete(int Index) {
    if (Index <= 0 || Index > remote::kLastElement) return;
    const remote::Connection& connection = m_Connections[Index];
    if (!connection.AllSent())
        SendNextPiece(Index);
    else if (connection.closeAfterSend)
        DropConnection(Index);
}

void Form1::sckServer_Close(int Index) {
    if (Index <= 0 || Index > remote::kLastElement) return;
    if (sckServer->State(Index) == remote::sckClosing) DropConnection(Index);
}

void Form1::sckServer_Error(int Index, int, const QString&) {
    if (Index <= 0 || Index > remote::kLastElement) return;
    // Closed, so the element can carry another connection.
    DropConnection(Index);
}

// The socket is closed; a request that waits or is handled still runs, and
// keeps the element until it has.
void Form1::DropConnection(int Index) {
    sckServer->Close(Index);
    m_Connections[Index].ForgetRequest();
    m_Connections[Index].ForgetAnswer();
}

// The time rule: a request that waits or is handled is the server's to
// finish, so its connection is not closed meanwhile; its answer then gets
// the whole time to leave.
void Form1::WatchRequests() {
    for (int i = 1; i <= m_SocketCount; ++i) {
        const remote::Connection& connection = m_Connections[i];
        if (connection.Busy() || sckServer->State(i) == remote::sckClosed) continue;
        if (connection.deadline.hasExpired()) DropConnection(i);
    }
}

void Form1::ProcessWebRequest(const remote::RequestValues& values) {
    if (values.B3 == QStringLiteral("英語"))
        RemoteKanaMode = false;
    else if (values.B3 == QStringLiteral("かな"))
        RemoteKanaMode = true;
    modWebPages::RunRemoteAction(*this, values.B3, values.R1, values.R2, values.S1);
}
