// The remote-control server of the main window: accepts connections into the
// socket array, frames each request, runs its action and answers with the
// remote page. Actions let other events run while they wait, so every handler
// re-reads the element's state after the action and never trusts an index
// alone: the element may have closed and taken another connection meanwhile.
#include "core/Shared.h"
#include "mainwindow/Form1.h"
#include "platform/MessageBox.h"
#include "remote/RequestFraming.h"
#include "remote/RequestParams.h"
#include "remote/SocketArray.h"
#include "remote/WebPorts.h"
#include "remote/modGetIP.h"
#include "remote/modWebGeneral.h"
#include "remote/modWebPages.h"

#include <QInputDialog>
#include <QLabel>
#include <QTimer>
#include <algorithm>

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

void Form1::sckServer_ConnectionRequest(int Index, qint64 requestID) {
    if (Index != 0) return;
    int chosen = 0;
    for (int i = 1; i <= m_SocketCount; ++i)
        if (sckServer->State(i) == remote::sckClosed) {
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
    // A new connection never continues the text a closed one left behind,
    // nor inherits its answer.
    remote::Connection& connection = m_Connections[chosen];
    connection.ForgetRequest();
    connection.closeAfterSend = false;
    connection.deadline = QDeadlineTimer(m_RequestTimeLimitMs);
    sckServer->Accept(chosen, requestID);
}

void Form1::sckServer_DataArrival(int Index, qint64) {
    if (Index <= 0 || Index > remote::kLastElement) return;
    const quint64 serial = sckServer->Serial(Index);
    remote::Connection& connection = m_Connections[Index];
    const QByteArray data = sckServer->GetData(Index);
    // One answer per connection: once it is queued, what the peer sends is
    // still read, so it waits nowhere, and dropped unframed.
    if (connection.closeAfterSend) return;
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
    if (!request.served) return;

    m_RequestParams = request.params;
    ++connection.handling;
    ProcessWebRequest(request.path);
    --connection.handling;

    const QByteArray response = remote::BuildResponse(m_ResponseBody, modWebGeneral::HttpDate());
    // The action may have let the peer go and the element take a new
    // connection; that one must not receive this answer.
    if (sckServer->Serial(Index) != serial) return;
    const bool firstAnswer = !connection.closeAfterSend;
    connection.closeAfterSend = true;
    const int state = sckServer->State(Index);
    if (state == remote::sckClosed || state == remote::sckError) return;
    // The first answer gets its own time to leave. A later one (of a request
    // whose action still waited when the first was queued) adds none, so a
    // peer that never takes its answers is closed when that time is up.
    if (firstAnswer) connection.deadline = QDeadlineTimer(m_RequestTimeLimitMs);
    sckServer->SendData(Index, response);
}

void Form1::sckServer_SendComplete(int Index) {
    if (Index <= 0 || Index > remote::kLastElement) return;
    if (m_Connections[Index].closeAfterSend) sckServer->Close(Index);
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

void Form1::DropConnection(int Index) {
    sckServer->Close(Index);
    m_Connections[Index].ForgetRequest();
}

void Form1::WatchRequests() {
    for (int i = 1; i <= m_SocketCount; ++i) {
        const remote::Connection& connection = m_Connections[i];
        if (connection.handling > 0 || sckServer->State(i) == remote::sckClosed) continue;
        if (connection.deadline.hasExpired()) DropConnection(i);
    }
}

void Form1::ProcessWebRequest(const QString& path) {
    const remote::RequestValues values = remote::ReadRequestValues(path, m_RequestParams);
    m_RequestParams = values.params;
    if (values.B3 == QStringLiteral("英語"))
        RemoteKanaMode = false;
    else if (values.B3 == QStringLiteral("かな"))
        RemoteKanaMode = true;
    m_ResponseBody = modWebPages::BuildRemotePage(*this, RemoteKanaMode, values.B3, values.R1, values.R2, values.S1);
}
