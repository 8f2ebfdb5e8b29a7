// The remote-control server of the real main window under a real screen, over
// real sockets: framing end to end, the response, connection elements and their
// reuse, the limits on slow, oversized and never-reading peers, bad input, the
// check of who sends a request, one device's share of the elements, the port
// fallback, and the page's actions (typing, Clear, options, keyboard switch,
// key, search against the demo service, one request per connection, requests
// that come while a search waits, a peer leaving during a search).
#include "core/Shared.h"
#include "mainwindow/Form1.h"
#include "platform/Cp932.h"
#include "platform/Inet.h"
#include "player/Form2.h"
#include "remote/SocketArray.h"
#include "remote/modWebPages.h"
#include "support/DemoService.h"
#include "support/ModalAnswer.h"
#include "support/TestWindows.h"
#include "support/RawClient.h"
#include "support/TestEnv.h"
#include "support/When.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QNetworkCookie>
#include <QRadioButton>
#include <QTcpServer>
#include <QTcpSocket>
#include <QtTest>
#include <functional>
#include <memory>
#include <sys/resource.h>
#include <unistd.h>

namespace {

constexpr int kWait = 60000;

struct Response {
    QList<QByteArray> headLines;
    QByteArray body;
    bool valid = false;
};

Response Parse(const QByteArray& raw) {
    Response r;
    const qsizetype blank = raw.indexOf("\r\n\r\n");
    if (blank < 0) return r;
    r.headLines = raw.left(blank).split('\n');
    for (QByteArray& line : r.headLines)
        if (line.endsWith('\r')) line.chop(1);
    r.body = raw.mid(blank + 4);
    r.valid = true;
    return r;
}

QByteArray ButtonPost(const QString& b3, const QByteArray& more = QByteArray()) {
    return RemotePost("B3=" + RemoteFormValue(b3) + more);
}

const QString kSearchButton = QStringLiteral(" 検索 ");

// Searches the service was asked for (their first pages).
int SearchesSeen(const DemoService& service) {
    return static_cast<int>(service.requestLog().count(QStringLiteral("search_result.php?&keybord_name=")));
}

// The demo service, logged in, its next search page held back until released:
// a remote search then waits on it.
std::unique_ptr<DemoService> ServiceHoldingTheSearch() {
    auto service = std::make_unique<DemoService>();
    if (!service->isRunning()) return nullptr;
    qputenv("VELMORA_SERVICE_URL", service->baseUrl().toUtf8());
    if (!service->login(platform::Inet::SharedCookieJar(), QStringLiteral("free"))) return nullptr;
    service->control(QStringLiteral("set?silent=1"));
    service->clearLog();
    return service;
}

QByteArray MachineName() {
    char name[256] = {};
    gethostname(name, sizeof name - 1);
    return QByteArray(name);
}

}  // namespace

class TestRemoteServer : public QObject {
    Q_OBJECT

    std::unique_ptr<TestEnv> env;
    std::unique_ptr<Form1> form;

    quint16 port() const { return static_cast<quint16>(form->RemotePort()); }

    void start(int timeLimitMs = 30000) {
        form->SetRemoteTimeLimit(timeLimitMs);
        form->InitWebServer();
        QVERIFY(form->RemotePort() > 0);
    }

    // Sends `request` on a new connection and waits for the server to answer
    // and close it.
    QByteArray exchange(const QByteArray& request) {
        RawClient client(port());
        client.send(request);
        if (!QTest::qWaitFor([&] { return client.closed; }, kWait)) return "(no close)";
        return client.received;
    }

    // The page the window's state gives now.
    QString currentPage() const {
        modWebPages::RemotePageState state;
        state.kanaMode = RemoteKanaMode;
        state.searchText = RemoteSearchText;
        state.titleSearch = form->Option1[0]->isChecked();
        state.prefixMatch = form->Option2[0]->isChecked();
        for (int i = 0; i < form->List1->count(); ++i) state.hits << form->List1->item(i)->text();
        state.nextSong = form->Text2->text();
        for (int i = 0; i < form->List2->count(); ++i) state.queue << form->List2->item(i)->text();
        return modWebPages::RemotePage(state);
    }

    int openElements() const {
        int open = 0;
        for (int i = 1; i <= form->RemoteElementCount(); ++i)
            if (form->sckServer->State(i) != remote::sckClosed) ++open;
        return open;
    }

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void framingEndToEnd_data();
    void framingEndToEnd();
    void responseHeadersAndLength();
    void elementsAreReused();
    void tricklingPeerHoldsNoOne();
    void silentPeerIsClosed();
    void peerThatNeverReadsHoldsOnePiece();
    void peerLeavesBeforeTheAnswer();
    void peerLeavesRightAfterItsRequest();
    void badInput_data();
    void badInput();
    void typingIsBounded();
    void senderChecks_data();
    void senderChecks();
    void oneAddressHoldsAShare();
    void threeHundredConnections();
    void takenPortOffersFreeOnes_data();
    void takenPortOffersFreeOnes();
    void takenPortWithTheRealDialog();

    void actions_data();
    void actions();
    void keyButtons();
    void remoteSearch();
    void oneRequestPerConnection();
    void actionsWaitTheirTurn();
    void peerLeavesDuringSearch();
};

void TestRemoteServer::initTestCase() {
    // Three hundred connections need six hundred descriptors in this process.
    rlimit limit{};
    if (getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur < 4096) {
        limit.rlim_cur = std::min<rlim_t>(limit.rlim_max, 4096);
        setrlimit(RLIMIT_NOFILE, &limit);
    }
}

void TestRemoteServer::init() {
    env = std::make_unique<TestEnv>();
    ResetSharedState();
    RemoteKanaMode = true;
    form = std::make_unique<Form1>();
    form->timFocus->stop();
    form->show();
}

void TestRemoteServer::cleanup() {
    form.reset();
    env.reset();
}

void TestRemoteServer::framingEndToEnd_data() {
    QTest::addColumn<QList<QByteArray>>("pieces");
    QTest::addColumn<bool>("answered");
    QTest::addColumn<QString>("typed");  // RemoteSearchText afterwards

    const QByteArray postHead = "POST /karaoke.asp HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: 10\r\n\r\n";
    using L = QList<QByteArray>;
    QTest::newRow("GET / in one piece") << L{"GET / HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n"} << true << QString();
    QTest::newRow("GET in three pieces") << L{"GE", "T /karaoke.asp?B3=x HTTP/1.1\r\n", "Host: 127.0.0.1\r\n\r\n"} << true
                                         << QStringLiteral("x");
    QTest::newRow("favicon") << L{"GET /favicon.ico HTTP/1.1\r\n\r\n"} << true << QString();
    QTest::newRow("Karaoke.ASP") << L{"GET /Karaoke.ASP?B3=y HTTP/1.1\r\n\r\n"} << true << QString();
    QTest::newRow("karaoke.asp.old unanswered") << L{"GET /karaoke.asp.old HTTP/1.1\r\n", "\r\n"} << false << QString();
    QTest::newRow("POST split after the headers") << L{postHead, "B3=Clear&R"} << true << QString();
    QTest::newRow("POST 9 then 1 byte") << L{postHead + "B3=%82%A0", "&"} << true << QStringLiteral("あ");
    QTest::newRow("word post inside a GET") << L{"GET /post?B3=p HTTP/1.1\r\nX: post\r\n\r\n"} << true << QString();
    QTest::newRow("HEAD") << L{"HEAD /karaoke.asp?B3=h HTTP/1.1\r\n\r\n"} << true << QString();
    QTest::newRow("no space after the path") << L{"GET /karaoke.asp?B3=z\r\n\r\n"} << true << QStringLiteral("z");
}

void TestRemoteServer::framingEndToEnd() {
    QFETCH(QList<QByteArray>, pieces);
    QFETCH(bool, answered);
    QFETCH(QString, typed);
    start(answered ? 30000 : 2000);
    RawClient client(port());
    QVERIFY(QTest::qWaitFor([&] { return client.connected(); }, kWait));
    QVERIFY(QTest::qWaitFor([&] { return form->sckServer->State(1) == remote::sckConnected; }, kWait));
    QByteArray sent;
    for (qsizetype i = 0; i < pieces.size(); ++i) {
        client.send(pieces[i]);
        sent += pieces[i];
        // Each piece but the last is kept until the rest arrives.
        if (i + 1 < pieces.size()) QTRY_COMPARE_WITH_TIMEOUT(form->RemoteReceived(1), sent, kWait);
    }
    if (!answered) {
        // Taken (the kept first piece is gone) and left unanswered: it was the
        // connection's one request, so a second one on it is dropped unframed,
        // nothing done, and the connection is closed when its time is up.
        QTRY_VERIFY_WITH_TIMEOUT(form->RemoteReceived(1).isEmpty(), kWait);
        client.send("GET /karaoke.asp?B3=w HTTP/1.1\r\n\r\n");
        QTRY_VERIFY_WITH_TIMEOUT(client.closed, kWait);
        QVERIFY(client.received.isEmpty());
        QCOMPARE(RemoteSearchText, typed);
        return;
    }
    QTRY_VERIFY_WITH_TIMEOUT(client.closed, kWait);
    const Response response = Parse(client.received);
    QVERIFY(response.valid);
    QCOMPARE(response.headLines.value(0), QByteArray("HTTP/1.1 200 OK"));
    QCOMPARE(client.received.count("HTTP/1.1 200 OK"), 1);
    QCOMPARE(RemoteSearchText, typed);
    QCOMPARE(platform::FromCp932(response.body), currentPage());
    QTRY_COMPARE_WITH_TIMEOUT(form->sckServer->State(1), int(remote::sckClosed), kWait);
}

void TestRemoteServer::responseHeadersAndLength() {
    start();
    form->List1->addItems({QStringLiteral("♪さくら [歌手]"), QStringLiteral("A<B>\"C\"")});
    form->Text2->setText(QStringLiteral("次"));
    const QByteArray raw = exchange("GET / HTTP/1.1\r\n\r\n");
    const Response response = Parse(raw);
    QVERIFY2(response.valid, raw.constData());
    QCOMPARE(response.headLines.size(), 5);
    QCOMPARE(response.headLines[0], QByteArray("HTTP/1.1 200 OK"));
    QCOMPARE(response.headLines[1], QByteArray("Server: Corvane1.0"));
    static const QRegularExpression date(QStringLiteral(
        "^Date: (Mon|Tue|Wed|Thu|Fri|Sat|Sun), \\d\\d [A-Z][a-z][a-z] \\d{4} \\d\\d:\\d\\d:\\d\\d GMT$"));
    QVERIFY2(date.match(QString::fromLatin1(response.headLines[2])).hasMatch(), response.headLines[2].constData());
    QCOMPARE(response.headLines[3], "Content-Length: " + QByteArray::number(response.body.size()));
    QCOMPARE(response.headLines[4], QByteArray("Content-Type: text/html"));
    // Two bytes for each full-width character, one for each ASCII one.
    const QString page = currentPage();
    QCOMPARE(response.body.size(), platform::ToCp932(page).size());
    QVERIFY(response.body.size() < page.size() * 2);
    QCOMPARE(platform::FromCp932(response.body), page);
}

void TestRemoteServer::elementsAreReused() {
    start();
    auto a = std::make_unique<RawClient>(port());
    QTRY_COMPARE_WITH_TIMEOUT(form->sckServer->State(1), int(remote::sckConnected), kWait);
    auto b = std::make_unique<RawClient>(port());
    QTRY_COMPARE_WITH_TIMEOUT(form->sckServer->State(2), int(remote::sckConnected), kWait);
    QCOMPARE(form->RemoteElementCount(), 2);

    a.reset();
    b.reset();
    QTRY_VERIFY_WITH_TIMEOUT(openElements() == 0, kWait);
    RawClient c(port());
    QTRY_COMPARE_WITH_TIMEOUT(form->sckServer->State(1), int(remote::sckConnected), kWait);
    QCOMPARE(form->sckServer->State(2), int(remote::sckClosed));
    QCOMPARE(form->RemoteElementCount(), 2);
    c.send("GET / HTTP/1.1\r\n\r\n");
    QTRY_VERIFY_WITH_TIMEOUT(c.closed, kWait);
    QVERIFY(Parse(c.received).valid);
}

void TestRemoteServer::tricklingPeerHoldsNoOne() {
    // Long enough that the other client is surely answered before the
    // trickler's time is up, however busy the machine.
    start(20000);
    // A peer sending one byte per event turn never completes in time.
    RawClient slow(port());
    QTRY_COMPARE_WITH_TIMEOUT(form->sckServer->State(1), int(remote::sckConnected), kWait);
    const QByteArray request = "POST /karaoke.asp HTTP/1.1\r\nContent-Length: 100000\r\n\r\n" + QByteArray(100000, 'x');
    qsizetype next = 0;
    QTimer drip;
    QObject::connect(&drip, &QTimer::timeout, [&] {
        if (!slow.closed && next < request.size()) slow.send(request.mid(next++, 1));
    });
    drip.start(5);
    QTRY_VERIFY_WITH_TIMEOUT(form->RemoteReceived(1).size() > 10, kWait);

    // Another client is answered meanwhile.
    const QByteArray answer = exchange("GET / HTTP/1.1\r\n\r\n");
    QVERIFY2(Parse(answer).valid, answer.constData());
    QVERIFY(!slow.closed);

    // The trickler is closed once its time is up, and its text is gone.
    QTRY_VERIFY_WITH_TIMEOUT(slow.closed, kWait);
    QVERIFY(next < request.size());
    QTRY_VERIFY_WITH_TIMEOUT(form->RemoteReceived(1).isEmpty(), kWait);
    QTRY_COMPARE_WITH_TIMEOUT(openElements(), 0, kWait);
}

void TestRemoteServer::silentPeerIsClosed() {
    start(2000);
    RawClient silent(port());
    silent.send("GET / HTTP/1.1\r\nHost: 127.0.0.1\r\n");
    QTRY_VERIFY_WITH_TIMEOUT(!form->RemoteReceived(1).isEmpty(), kWait);
    QTRY_VERIFY_WITH_TIMEOUT(silent.closed, kWait);
    QVERIFY(silent.received.isEmpty());
    QVERIFY(form->RemoteReceived(1).isEmpty());
    QCOMPARE(form->sckServer->State(1), int(remote::sckClosed));
}

// A peer sending its request again and again without ever reading holds a
// piece of one answer in the program, not the page and not a growing pile:
// the page is shared and written out as the peer takes it. Its time still
// runs out. The page is larger than what the system's buffers take on
// loopback, so the answer stays queued.
void TestRemoteServer::peerThatNeverReadsHoldsOnePiece() {
    QStringList lines;
    for (int i = 0; i < 30000; ++i) lines << QStringLiteral("♪さくら　ひらひら%1 [いきものがかり]").arg(i);
    form->List1->addItems(lines);
    QVERIFY(platform::ToCp932(currentPage()).size() > 10 * remote::kAnswerPiece);
    start(3000);
    NeverReadingPeer peer(port());
    QVERIFY(peer.connected());
    QTRY_COMPARE_WITH_TIMEOUT(form->sckServer->State(1), int(remote::sckConnected), kWait);
    qint64 most = 0;
    const auto queued = [&] {
        most = std::max(most, form->sckServer->BytesToWrite(1));
        return most;
    };
    QTimer again;
    QObject::connect(&again, &QTimer::timeout, [&] {
        peer.send("GET / HTTP/1.1\r\n\r\n");
        queued();
    });
    again.start(10);
    QTRY_VERIFY_WITH_TIMEOUT(queued() > 0, kWait);
    // Dropped when its time is up; until then the server holds a piece for it.
    QTRY_VERIFY_WITH_TIMEOUT(form->sckServer->State(1) == remote::sckClosed || queued() > remote::kAnswerPiece, kWait);
    QVERIFY2(most <= remote::kAnswerPiece,
             qPrintable(QStringLiteral("%1 bytes queued, a piece is %2").arg(most).arg(remote::kAnswerPiece)));
    again.stop();
    // And a phone is answered afterwards.
    const QByteArray raw = exchange("GET / HTTP/1.1\r\n\r\n");
    QVERIFY2(Parse(raw).valid, raw.left(200).constData());
}

void TestRemoteServer::peerLeavesBeforeTheAnswer() {
    start();
    {
        RawClient gone(port());
        gone.send("GET /karaoke.asp?B3=q HTTP/1.1\r\nHost:");
        QTRY_VERIFY_WITH_TIMEOUT(!form->RemoteReceived(1).isEmpty(), kWait);
    }
    // The element is closed by the peer's leaving and its half request dropped.
    QTRY_COMPARE_WITH_TIMEOUT(form->sckServer->State(1), int(remote::sckClosed), kWait);
    QVERIFY(form->RemoteReceived(1).isEmpty());
    // The next connection on that element starts afresh: its request alone counts.
    const QByteArray answer = exchange("GET /karaoke.asp?B3=r HTTP/1.1\r\n\r\n");
    QVERIFY(Parse(answer).valid);
    QCOMPARE(RemoteSearchText, QStringLiteral("r"));
    QCOMPARE(form->RemoteElementCount(), 1);
}

// A peer that sends a whole request and closes at once: the request still
// acts, though its answer has nowhere to go.
void TestRemoteServer::peerLeavesRightAfterItsRequest() {
    start();
    RawClient gone(port());
    QTRY_VERIFY_WITH_TIMEOUT(gone.connected(), kWait);
    gone.send("GET /karaoke.asp?B3=z HTTP/1.1\r\n\r\n");
    gone.socket.disconnectFromHost();
    QTRY_COMPARE_WITH_TIMEOUT(RemoteSearchText, QStringLiteral("z"), kWait);
    QTRY_COMPARE_WITH_TIMEOUT(form->sckServer->State(1), int(remote::sckClosed), kWait);
}

void TestRemoteServer::badInput_data() {
    QTest::addColumn<QByteArray>("request");
    QTest::addColumn<bool>("answered");
    QTest::newRow("garbage") << QByteArrayLiteral("\x00\x01\xff\xfe\x81\x40\x00 garbage \x7f\r\n") << false;
    QTest::newRow("garbage with a blank line") << QByteArray("\xff\xfe\x81\x82\r\n\r\n", 8) << true;
    QTest::newRow("several megabytes") << "GET /" + QByteArray(4 * 1024 * 1024, 'm') << false;
    QTest::newRow("several megabytes of body")
        << "POST / HTTP/1.1\r\nContent-Length: 4000000\r\n\r\n" + QByteArray(4000000, 'b') << false;
    QTest::newRow("length of 10^12") << QByteArray("POST / HTTP/1.1\r\nContent-Length: 1000000000000\r\n\r\nB3=x") << false;
    QTest::newRow("negative length") << QByteArray("POST / HTTP/1.1\r\nContent-Length: -10\r\n\r\nB3=n") << true;
    QTest::newRow("non-numeric length") << QByteArray("POST / HTTP/1.1\r\nContent-Length: ten\r\n\r\nB3=t") << true;
    QTest::newRow("invalid Shift_JIS escapes") << RemotePost("B3=%FF%FE%81&S1=%81") << true;
    QTest::newRow("path of 100000 characters") << "GET /" + QByteArray(100000, 'p') + " HTTP/1.1\r\n\r\n" << true;
    QTest::newRow("query of 100000 characters")
        << "GET /karaoke.asp?S1=" + QByteArray(100000, '%') + " HTTP/1.1\r\n\r\n" << true;
}

void TestRemoteServer::badInput() {
    QFETCH(QByteArray, request);
    QFETCH(bool, answered);
    start(3000);
    RawClient bad(port());
    bad.send(request);
    // Answered, or closed for its size, or closed when its time is up.
    QTRY_VERIFY_WITH_TIMEOUT(bad.closed, kWait);
    QCOMPARE(Parse(bad.received).valid, answered);
    for (int i = 1; i <= remote::kLastElement; ++i) QVERIFY(form->RemoteReceived(i).size() <= 1024 * 1024);
    QTRY_COMPARE_WITH_TIMEOUT(openElements(), 0, kWait);
    // And the server goes on serving.
    QVERIFY(Parse(exchange("GET / HTTP/1.1\r\n\r\n")).valid);
}

// A peer typing a megabyte at once does not lock the phones out: the search
// term stays a search term, so the page (and with it a phone's next post,
// which sends every field back) stays small.
void TestRemoteServer::typingIsBounded() {
    start();
    const QByteArray head = "POST /karaoke.asp HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: ";
    const QByteArray typing = "B3=" + QByteArray(1040000, 'a');
    QVERIFY(Parse(exchange(head + QByteArray::number(typing.size()) + "\r\n\r\n" + typing)).valid);
    QVERIFY(!RemoteSearchText.isEmpty());
    QVERIFY(RemoteSearchText.size() <= modWebPages::kRemoteSearchTextMax);
    QCOMPARE(form->Text1->text(), RemoteSearchText);

    // The phone's next post: every field of its page, as a browser encodes them.
    form->Text2->setText(QStringLiteral("次の曲 [歌手]"));
    const QByteArray fields = "T1=" + RemoteFormValue(RemoteSearchText) + "&B3=" + RemoteFormValue(QStringLiteral("あ")) +
                              "&R1=V1&R2=V1&T2=" + RemoteFormValue(form->Text2->text()) + "&S2=";
    const Response next = Parse(exchange(RemotePost(fields)));
    QVERIFY(next.valid);
    QCOMPARE(platform::FromCp932(next.body), currentPage());
    QVERIFY(RemoteSearchText.size() <= modWebPages::kRemoteSearchTextMax);
}

void TestRemoteServer::senderChecks_data() {
    QTest::addColumn<QByteArray>("request");  // PORT and MACHINE are put in
    QTest::addColumn<bool>("acts");           // else 403 with nothing done
    const auto post = [](const QByteArray& lines) {
        return "POST /karaoke.asp HTTP/1.1\r\n" + lines + "Content-Length: 4\r\n\r\nB3=a";
    };
    QTest::newRow("the page's own form") << post("Host: 127.0.0.1:PORT\r\nOrigin: http://127.0.0.1:PORT\r\n") << true;
    QTest::newRow("a post without Origin") << post("Host: 127.0.0.1:PORT\r\n") << true;
    QTest::newRow("no Host line (HTTP/1.0)") << QByteArray("POST /karaoke.asp HTTP/1.0\r\nContent-Length: 4\r\n\r\nB3=a")
                                             << true;
    QTest::newRow("localhost") << post("Host: localhost:PORT\r\nOrigin: http://localhost:PORT\r\n") << true;
    QTest::newRow("this machine's name") << post("Host: MACHINE\r\n") << true;
    QTest::newRow("IPv6 address") << post("Host: [::1]:PORT\r\nOrigin: http://[::1]:PORT\r\n") << true;
    QTest::newRow("a name rebound to this address")
        << post("Host: rebind.attacker.example:PORT\r\nOrigin: http://rebind.attacker.example:PORT\r\n") << false;
    QTest::newRow("a rebound name asking for the page")
        << QByteArray("GET / HTTP/1.1\r\nHost: rebind.attacker.example\r\n\r\n") << false;
    QTest::newRow("a rebound name typing by GET")
        << QByteArray("GET /karaoke.asp?B3=a HTTP/1.1\r\nHost: rebind.attacker.example:PORT\r\n\r\n") << false;
    QTest::newRow("a cross-site form") << post("Host: 127.0.0.1:PORT\r\nOrigin: http://attacker.example\r\n") << false;
    QTest::newRow("an opaque origin") << post("Host: 127.0.0.1:PORT\r\nOrigin: null\r\n") << false;
}

// Only the page's own host and origin act; any other is refused before
// anything is done, and its page is not shown either.
void TestRemoteServer::senderChecks() {
    QFETCH(QByteArray, request);
    QFETCH(bool, acts);
    start();
    form->Text1->setText(QStringLiteral("local"));
    request.replace("PORT", QByteArray::number(port())).replace("MACHINE", MachineName());
    const Response response = Parse(exchange(request));
    QVERIFY(response.valid);
    if (acts) {
        QCOMPARE(response.headLines.value(0), QByteArray("HTTP/1.1 200 OK"));
        QCOMPARE(RemoteSearchText, QStringLiteral("a"));
        QCOMPARE(platform::FromCp932(response.body), currentPage());
    } else {
        QCOMPARE(response.headLines.value(0), QByteArray("HTTP/1.1 403 Forbidden"));
        QCOMPARE(response.headLines.value(3), QByteArray("Content-Length: 0"));
        QVERIFY(response.body.isEmpty());
        QCOMPARE(RemoteSearchText, QString());
    }
    QCOMPARE(form->Text1->text(), acts ? QStringLiteral("locala") : QStringLiteral("local"));
}

// One device that opens connections without end holds its share of the
// elements; the connections beyond it are refused at once, and a phone on
// another address is answered.
void TestRemoteServer::oneAddressHoldsAShare() {
    start(600000);
    constexpr int kTried = remote::kElementsPerPeer + 8;
    std::vector<std::unique_ptr<RawClient>> hogs;
    for (int i = 0; i < kTried; ++i) hogs.push_back(std::make_unique<RawClient>(port()));
    const auto refused = [&] {
        return static_cast<int>(std::count_if(hogs.begin(), hogs.end(), [](const auto& c) { return c->closed; }));
    };
    QTRY_COMPARE_WITH_TIMEOUT(refused(), kTried - remote::kElementsPerPeer, kWait);
    QTRY_COMPARE_WITH_TIMEOUT(openElements(), remote::kElementsPerPeer, kWait);

    RawClient phone(port(), QHostAddress(QStringLiteral("127.0.0.2")));
    phone.send("GET / HTTP/1.1\r\n\r\n");
    QTRY_VERIFY_WITH_TIMEOUT(phone.closed, kWait);
    QVERIFY(Parse(phone.received).valid);

    // Once one of its connections has gone, the device may open another.
    const auto held = std::find_if(hogs.begin(), hogs.end(), [](const auto& c) { return !c->closed; });
    held->reset();
    QTRY_COMPARE_WITH_TIMEOUT(openElements(), remote::kElementsPerPeer - 1, kWait);
    QVERIFY(Parse(exchange("GET / HTTP/1.1\r\n\r\n")).valid);
}

void TestRemoteServer::threeHundredConnections() {
    start(600000);
    // From ten devices, each within its share.
    std::vector<std::unique_ptr<RawClient>> clients;
    for (int i = 0; i < 300; ++i)
        clients.push_back(std::make_unique<RawClient>(port(), QHostAddress(0x7f000010u + i % 10)));
    const auto refused = [&] {
        int n = 0;
        for (const auto& c : clients) n += c->closed ? 1 : 0;
        return n;
    };
    // 255 elements carry connections; the others are refused, not left waiting.
    // Connections the system's queue could not hold at once come when their
    // peers try again, which takes a while.
    QTRY_COMPARE_WITH_TIMEOUT(form->RemoteElementCount(), 255, 4 * kWait);
    QTRY_COMPARE_WITH_TIMEOUT(refused(), 45, 4 * kWait);
    QCOMPARE(openElements(), 255);

    clients.clear();
    QTRY_COMPARE_WITH_TIMEOUT(openElements(), 0, kWait);
    QVERIFY(Parse(exchange("GET / HTTP/1.1\r\n\r\n")).valid);
    QCOMPARE(form->RemoteElementCount(), 255);
}

void TestRemoteServer::takenPortOffersFreeOnes_data() {
    QTest::addColumn<QString>("choice");
    QTest::newRow("a free port chosen") << QStringLiteral("free");
    QTest::newRow("no port chosen") << QStringLiteral("none");
    QTest::newRow("the chosen port taken after all, then a free one") << QStringLiteral("taken");
}

void TestRemoteServer::takenPortOffersFreeOnes() {
    QFETCH(QString, choice);
    QTcpServer squatter;
    QVERIFY(squatter.listen(QHostAddress::Any, 0));
    form = std::make_unique<Form1>(nullptr, squatter.serverPort());
    form->lblIP->setText(QStringLiteral("http://x:88"));
    QStringList messages;
    const std::function<void(QWidget*)> answerMessage = [&](QWidget* w) {
        if (auto* box = qobject_cast<QMessageBox*>(w)) {
            messages << box->text();
            box->accept();
        } else {
            w->close();
        }
    };
    AnswerNextModal(answerMessage);
    QList<QList<quint16>> offers;
    form->SetPortChooser([&](const QList<quint16>& ports) -> quint16 {
        offers << ports;
        if (choice == QLatin1String("none") || ports.isEmpty()) return 0;
        if (choice == QLatin1String("taken") && offers.size() == 1) {
            AnswerNextModal(answerMessage);
            return squatter.serverPort();
        }
        return ports.last();
    });
    form->InitWebServer();

    // Every port that cannot be opened is said, and the list offered again.
    const int tries = choice == QLatin1String("taken") ? 2 : 1;
    QCOMPARE(messages, QStringList(tries, QStringLiteral("指定したポート番号はほかのアプリケーションが使用中で開けません。\n"
                                                          "次に表示される空きポート番号から新しいポート番号を選択してください。")));
    QCOMPARE(offers.size(), tries);
    for (const QList<quint16>& offered : offers) {
        QVERIFY(!offered.isEmpty() && offered.size() <= 5);
        for (quint16 p : offered) QVERIFY(p >= 1024);
    }
    if (choice == QLatin1String("none")) {
        QCOMPARE(form->RemotePort(), 0);
        QCOMPARE(form->lblIP->text(), QStringLiteral("http://x:88"));
        return;
    }
    QCOMPARE(form->RemotePort(), int(offers.last().last()));
    QVERIFY(form->lblIP->text().startsWith(QStringLiteral("http://")));
    QVERIFY(form->lblIP->text().endsWith(QLatin1Char(':') + QString::number(offers.last().last())));
    QVERIFY(Parse(exchange("GET / HTTP/1.1\r\n\r\n")).valid);
}

void TestRemoteServer::takenPortWithTheRealDialog() {
    QTcpServer squatter;
    QVERIFY(squatter.listen(QHostAddress::Any, 0));
    form = std::make_unique<Form1>(nullptr, squatter.serverPort());
    QString picked;
    AnswerNextModal([&](QWidget* w) {
        qobject_cast<QMessageBox*>(w)->accept();
        // Then the list of free ports.
        AnswerNextModal([&](QWidget* dialog) {
            auto* input = qobject_cast<QInputDialog*>(dialog);
            QVERIFY(input);
            auto* combo = input->findChild<QComboBox*>();
            QVERIFY(combo && combo->count() >= 1);
            combo->setCurrentIndex(combo->count() - 1);
            picked = combo->currentText();
            input->accept();
        });
    });
    form->InitWebServer();
    QVERIFY(!picked.isEmpty());
    QCOMPARE(QString::number(form->RemotePort()), picked);
    QVERIFY(form->lblIP->text().endsWith(QLatin1Char(':') + picked));
    QVERIFY(Parse(exchange("GET / HTTP/1.1\r\n\r\n")).valid);
}

void TestRemoteServer::actions_data() {
    QTest::addColumn<QList<QByteArray>>("bodies");
    QTest::addColumn<QString>("remoteText");
    QTest::addColumn<QString>("searchBox");
    QTest::addColumn<bool>("kana");
    QTest::addColumn<bool>("title");
    QTest::addColumn<bool>("prefix");
    using L = QList<QByteArray>;
    const auto b = [](const QString& v) { return "B3=" + RemoteFormValue(v); };
    QTest::newRow("first visit does nothing") << L{QByteArray()} << QString() << QStringLiteral("local") << true << true << true;
    QTest::newRow("kana keys and the marks as typed")
        << L{b(QStringLiteral("か")), b(QStringLiteral("゛")), b(QStringLiteral("ー"))}
        << QStringLiteral("か゛ー") << QStringLiteral("localか゛ー") << true << true << true;
    QTest::newRow("space bar types one full-width space")
        << L{b(QStringLiteral("Ａ")), b(QStringLiteral("               ")), b(QStringLiteral("１"))}
        << QStringLiteral("Ａ\u3000１") << QStringLiteral("localＡ\u3000１") << true << true << true;
    QTest::newRow("Clear empties both") << L{b(QStringLiteral("あ")), b(QStringLiteral("Clear"))} << QString() << QString()
                                        << true << true << true;
    QTest::newRow("english switches layout only") << L{b(QStringLiteral("英語"))} << QString() << QStringLiteral("local")
                                                  << false << true << true;
    QTest::newRow("and back with kana") << L{b(QStringLiteral("英語")), b(QStringLiteral("かな"))} << QString()
                                        << QStringLiteral("local") << true << true << true;
    QTest::newRow("options set") << L{"R1=V2&R2=V2"} << QString() << QStringLiteral("local") << true << false << false;
    QTest::newRow("options back") << L{"R1=V2&R2=V2", "R1=V1&R2=V1"} << QString() << QStringLiteral("local") << true << true
                                  << true;
    QTest::newRow("other option values ignored") << L{"R1=V2", "R1=V3&R2=v2"} << QString() << QStringLiteral("local") << true
                                                 << false << true;
    QTest::newRow("digit rule of the search box")
        << L{b(QStringLiteral("Clear")), b(QStringLiteral("1"))} << QStringLiteral("1") << QString() << true << true << true;
}

void TestRemoteServer::actions() {
    QFETCH(QList<QByteArray>, bodies);
    start();
    form->Text1->setText(QStringLiteral("local"));
    for (const QByteArray& body : bodies) {
        const QByteArray raw = exchange(body.isEmpty() ? QByteArray("GET / HTTP/1.1\r\n\r\n") : RemotePost(body));
        const Response response = Parse(raw);
        QVERIFY2(response.valid, raw.left(200).constData());
        // Every page shows the state after its own action.
        QCOMPARE(platform::FromCp932(response.body), currentPage());
    }
    QTEST(RemoteSearchText, "remoteText");
    QTEST(form->Text1->text(), "searchBox");
    QTEST(RemoteKanaMode, "kana");
    QTEST(form->Option1[0]->isChecked(), "title");
    QTEST(form->Option2[0]->isChecked(), "prefix");
}

void TestRemoteServer::keyButtons() {
    AttachPlayerWindow(*form);
    start();
    const auto press = [&](const QString& key) { QVERIFY(Parse(exchange(ButtonPost(key))).valid); };
    press(QStringLiteral("▲"));
    press(QStringLiteral("▲"));
    QCOMPARE(Pitch, 2);
    press(QStringLiteral("▼"));
    QCOMPARE(Pitch, 1);
    press(QStringLiteral("音程±0"));
    QCOMPARE(Pitch, 0);
    for (int i = 0; i < 13; ++i) press(QStringLiteral("▼"));
    QCOMPARE(Pitch, -12);
    QVERIFY(RemoteSearchText.isEmpty());  // key buttons type nothing
}

void TestRemoteServer::remoteSearch() {
    DemoService service;
    QVERIFY2(service.isRunning(), qPrintable(service.errorString()));
    qputenv("VELMORA_SERVICE_URL", service.baseUrl().toUtf8());
    QVERIFY(service.login(platform::Inet::SharedCookieJar(), QStringLiteral("free")));
    service.clearLog();
    start();
    // Typed remotely, the options changed in the same submit as the search.
    QVERIFY(Parse(exchange(ButtonPost(QStringLiteral("あ")))).valid);
    const QByteArray raw = exchange(ButtonPost(QStringLiteral(" 検索 "), "&R1=V2&R2=V2&S1="));
    const Response response = Parse(raw);
    QVERIFY(response.valid);
    // The search ran with the options as they were: title, prefix.
    QStringList targets;
    for (const QString& block : service.requestBlocks()) targets << block.section(QLatin1Char(' '), 1, 1);
    QVERIFY(!targets.isEmpty());
    QCOMPARE(targets.first(), QStringLiteral("/free/search_result.php?&keybord_name=%82%A0&more_search_flg=m&ken_c=1&"
                                             "keybord_flg=b&year=-"));
    QVERIFY(form->List1->count() > 30);
    // The page shows every hit and the new options.
    const QString page = platform::FromCp932(response.body);
    QCOMPARE(page, currentPage());
    QCOMPARE(page.count(QStringLiteral("<Option value=")), form->List1->count());
    QVERIFY(page.contains(QStringLiteral("value=\"V2\" checked >歌手")));
    QVERIFY(!form->Option1[0]->isChecked());
    qunsetenv("VELMORA_SERVICE_URL");
}

// A peer posting the search again and again on one connection while the
// search waits on the service: what it sends after its first request is read
// and dropped, so no request nests inside that one and one answer comes; the
// program stays up and a phone is answered afterwards.
void TestRemoteServer::oneRequestPerConnection() {
    const std::unique_ptr<DemoService> service = ServiceHoldingTheSearch();
    QVERIFY(service);
    start();
    form->Text1->setText(QStringLiteral("あ"));
    const QByteArray search = ButtonPost(kSearchButton);
    RawClient peer(port());
    int repeated = 0;
    QTimer again;
    QObject::connect(&again, &QTimer::timeout, [&] {
        peer.send(search);
        ++repeated;
    });
    // Inside the search's wait on its held page: hundreds of requests, then
    // what they did, then the page comes.
    bool stillWaiting = false;
    int searchesMeanwhile = -1, depthMeanwhile = -1;
    When([&] { return form->Inet1->StillExecuting(); }, [&] { again.start(5); });
    When([&] { return repeated >= 300; },
         [&] {
             again.stop();
             stillWaiting = form->Inet1->StillExecuting();
             searchesMeanwhile = SearchesSeen(*service);
             depthMeanwhile = form->RemoteActionDepth();
             service->control(QStringLiteral("release"));
         });
    peer.send(search);
    QTRY_VERIFY_WITH_TIMEOUT(peer.closed, kWait);
    QCOMPARE(searchesMeanwhile, 1);
    QCOMPARE(depthMeanwhile, 1);
    QVERIFY(stillWaiting);
    QCOMPARE(peer.received.count("HTTP/1.1 200 OK"), 1);
    QCOMPARE(SearchesSeen(*service), 1);
    QVERIFY(form->List1->count() > 0);
    const Response phone = Parse(exchange("GET / HTTP/1.1\r\n\r\n"));
    QVERIFY(phone.valid);
    QCOMPARE(platform::FromCp932(phone.body), currentPage());
    qunsetenv("VELMORA_SERVICE_URL");
}

// Requests that each come on a connection of their own while a remote search
// waits on the service: none starts its action inside that wait. Those with
// an action wait their turn in the order they came, up to a bound; beyond it
// a request gets the page as it stands with nothing done, as a request for the
// page alone does at once. Once the search has returned they run one after
// the other, each answered with its own page: a key press among them acts.
void TestRemoteServer::actionsWaitTheirTurn() {
    AttachPlayerWindow(*form);
    const std::unique_ptr<DemoService> service = ServiceHoldingTheSearch();
    QVERIFY(service);
    start();
    form->Text1->setText(QStringLiteral("あ"));
    int deepest = 0;
    QTimer depth;
    QObject::connect(&depth, &QTimer::timeout, [&] { deepest = std::max(deepest, form->RemoteActionDepth()); });
    depth.start(1);

    const auto post = [&](std::vector<std::unique_ptr<RawClient>>& clients, const QByteArray& request) {
        clients.push_back(std::make_unique<RawClient>(port()));
        clients.back()->send(request);
    };
    const auto allClosed = [](const std::vector<std::unique_ptr<RawClient>>& clients) {
        return std::all_of(clients.begin(), clients.end(), [](const auto& c) { return c->closed; });
    };
    std::vector<std::unique_ptr<RawClient>> waiting, turnedAway, viewers;
    // Inside the search's wait on its held page: the key press, then searches
    // up to the bound, then more and a request for the page; what they did;
    // then the page comes.
    bool stillWaiting = false, waitingAnswered = true;
    int searchesMeanwhile = -1, pitchMeanwhile = -1;
    When([&] { return form->Inet1->StillExecuting(); },
         [&] {
             post(waiting, ButtonPost(QStringLiteral("▲")));
             When([&] { return form->RemoteRequestsWaiting() == 1; },
                  [&] {
                      while (static_cast<int>(waiting.size()) < remote::kWaitingRequests)
                          post(waiting, ButtonPost(kSearchButton));
                      When([&] { return form->RemoteRequestsWaiting() == remote::kWaitingRequests; },
                           [&] {
                               for (int i = 0; i < 5; ++i) post(turnedAway, ButtonPost(kSearchButton));
                               post(viewers, "GET / HTTP/1.1\r\n\r\n");
                               When([&] { return allClosed(turnedAway) && allClosed(viewers); },
                                    [&] {
                                        stillWaiting = form->Inet1->StillExecuting();
                                        searchesMeanwhile = SearchesSeen(*service);
                                        pitchMeanwhile = Pitch;
                                        waitingAnswered = !std::none_of(waiting.begin(), waiting.end(),
                                                                        [](const auto& c) { return c->closed; });
                                        service->control(QStringLiteral("release"));
                                    });
                           });
                  });
         });
    RawClient first(port());
    first.send(ButtonPost(kSearchButton));
    QTRY_VERIFY_WITH_TIMEOUT(first.closed && static_cast<int>(waiting.size()) == remote::kWaitingRequests &&
                                 allClosed(waiting) && !viewers.empty(),
                             2 * kWait);
    // All of it inside the first search's wait, and nothing of it run there.
    QCOMPARE(searchesMeanwhile, 1);
    QCOMPARE(pitchMeanwhile, 0);
    QVERIFY(!waitingAnswered);
    QVERIFY(stillWaiting);
    for (const auto& c : turnedAway) QCOMPARE(Parse(c->received).headLines.value(0), QByteArray("HTTP/1.1 200 OK"));
    QVERIFY(Parse(viewers.front()->received).valid);
    // Then one after the other.
    QCOMPARE(Pitch, 1);
    // The first search and the waiting ones (all but the key), none of those turned away.
    QCOMPARE(SearchesSeen(*service), 1 + remote::kWaitingRequests - 1);
    QCOMPARE(deepest, 1);
    for (const auto& c : waiting) QVERIFY(Parse(c->received).valid);
    QCOMPARE(platform::FromCp932(Parse(waiting.back()->received).body), currentPage());
    QCOMPARE(form->RemoteRequestsWaiting(), 0);
    QTRY_COMPARE_WITH_TIMEOUT(openElements(), 0, kWait);
    QVERIFY(Parse(exchange("GET / HTTP/1.1\r\n\r\n")).valid);
    qunsetenv("VELMORA_SERVICE_URL");
}

// A peer that leaves while its search waits keeps its element until the search
// has returned: the connection that comes next takes another element and
// starts with nothing of the old one (its own text, its own time, which runs
// out while the search still waits). A typing key that comes meanwhile acts
// once the search has returned; a request for the page is answered at once.
void TestRemoteServer::peerLeavesDuringSearch() {
    const std::unique_ptr<DemoService> service = ServiceHoldingTheSearch();
    QVERIFY(service);
    start(2000);
    form->Text1->setText(QStringLiteral("あ"));

    auto leaving = std::make_unique<RawClient>(port());
    std::unique_ptr<RawClient> typing, viewer, late;
    bool viewerDuringSearch = false, lateClosedDuringSearch = false, lateOnTheLeftElement = false;
    QString typedDuringSearch = QStringLiteral("(not seen)");
    // Inside the search's wait: the searching peer leaves, a typing key and a
    // page are asked for, and a further peer sends half a request and no more.
    When([&] { return form->Inet1->StillExecuting(); },
         [&] {
             leaving->socket.abort();
             typing = std::make_unique<RawClient>(port());
             typing->send("GET /karaoke.asp?B3=o HTTP/1.1\r\n\r\n");
             viewer = std::make_unique<RawClient>(port());
             viewer->send("GET / HTTP/1.1\r\n\r\n");
             When([&] { return viewer->closed; },
                  [&] {
                      viewerDuringSearch = form->Inet1->StillExecuting();
                      late = std::make_unique<RawClient>(port());
                      late->send("GET /karaoke.asp?B3=L HTTP/1.1\r\n");
                      When([&] { return late->closed || !form->RemoteReceived(1).isEmpty(); },
                           [&] {
                               lateOnTheLeftElement = !form->RemoteReceived(1).isEmpty();
                               When([&] { return late->closed; },
                                    [&] {
                                        lateClosedDuringSearch = form->Inet1->StillExecuting();
                                        typedDuringSearch = RemoteSearchText;
                                        service->control(QStringLiteral("release"));
                                    });
                           });
                  });
         });
    leaving->send(ButtonPost(kSearchButton));
    QTRY_VERIFY_WITH_TIMEOUT(late && late->closed && typing->closed, kWait);

    QVERIFY(viewerDuringSearch);
    QVERIFY(Parse(viewer->received).valid);
    QVERIFY(!lateOnTheLeftElement);
    QVERIFY(lateClosedDuringSearch);
    QVERIFY(late->received.isEmpty());
    QCOMPARE(typedDuringSearch, QString());
    // The key acted after the search, and its page shows it.
    QCOMPARE(RemoteSearchText, QStringLiteral("o"));
    const Response typed = Parse(typing->received);
    QVERIFY(typed.valid);
    QCOMPARE(platform::FromCp932(typed.body), currentPage());
    QCOMPARE(typing->received.count("HTTP/1.1 200 OK"), 1);
    QTRY_COMPARE_WITH_TIMEOUT(openElements(), 0, kWait);
    qunsetenv("VELMORA_SERVICE_URL");
}

QTEST_MAIN(TestRemoteServer)
#include "tst_remote_server.moc"
