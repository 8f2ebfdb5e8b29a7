// Benchmark of the remote page (run by hand under a screen, e.g.
// `xvfb-run -a bench_remote`): a GET of the page over loopback with 1000 and
// with 60000 lines in the result list, from the request sent to the last byte
// received (the server closes the connection after it), median of the runs;
// and the parts on their own: the page text, its CP932 form. Then what hostile
// peers cost the user-interface thread in CPU time: a POST of 900 KB of
// escapes that decode to invalid Shift_JIS, and 20 peers trickling 512 KB of
// a request head that never ends, in 512-byte pieces. Then what a peer that
// sends its request every 10 ms and never reads costs in memory: the growth of
// the process's resident size over 20 s, with 27000 lines in the list; and
// 250 such peers after a 27000-line list. Last, 3000 posts of the search
// button, each on a connection of its own closed at once, 100 a second while
// a search waits on a service that holds its pages: how deep remote actions
// nest, the program's stack, whether it stays up (a phone asks after them).
// The program runs in a process of its own there, so that its death is a
// figure too; `bench_remote nested-searches` runs only that.
#include "core/Shared.h"
#include "mainwindow/Form1.h"
#include "platform/Cp932.h"
#include "platform/Inet.h"
#include "remote/SocketArray.h"
#include "remote/modWebPages.h"
#include "support/DemoService.h"
#include "support/RawClient.h"
#include "support/TestEnv.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QListWidget>
#include <QNetworkCookie>
#include <QNetworkCookieJar>
#include <QProcess>
#include <QtTest>
#include <functional>
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <memory>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

namespace {

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// Lines shaped like the result list's: mark, full-width title, singer.
QStringList Lines(int count) {
    QStringList lines;
    lines.reserve(count);
    for (int i = 0; i < count; ++i)
        lines << QStringLiteral("♪さくら　ひらひら%1 [いきものがかり]").arg(i);
    return lines;
}

void Measure(Form1& form, int lineCount, int runs) {
    form.List1->clear();
    form.List1->addItems(Lines(lineCount));
    std::vector<double> roundTrip, pageText, pageBytes;
    qsizetype bytes = 0;
    for (int run = 0; run < runs; ++run) {
        RawClient client(static_cast<quint16>(form.RemotePort()));
        if (!QTest::qWaitFor([&] { return client.connected(); }, 60000)) return;
        // A plain event loop: QTest's waits sleep between their polls.
        QEventLoop loop;
        QObject::connect(&client.socket, &QTcpSocket::disconnected, &loop, &QEventLoop::quit);
        QObject::connect(&client.socket, &QTcpSocket::errorOccurred, &loop, &QEventLoop::quit);
        QElapsedTimer clock;
        clock.start();
        client.send("GET / HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
        if (!client.closed) loop.exec();
        roundTrip.push_back(clock.nsecsElapsed() / 1e6);
        bytes = client.received.size();
    }
    modWebPages::RemotePageState state;
    state.hits = Lines(lineCount);
    for (int run = 0; run < runs; ++run) {
        QElapsedTimer clock;
        clock.start();
        const QString page = modWebPages::RemotePage(state);
        pageText.push_back(clock.nsecsElapsed() / 1e6);
        clock.restart();
        const QByteArray encoded = platform::ToCp932(page);
        pageBytes.push_back(clock.nsecsElapsed() / 1e6);
    }
    std::printf("%6d lines, %8lld bytes: request -> last byte %8.2f ms (median of %d; min %.2f, max %.2f); "
                "page text %.2f ms, CP932 %.2f ms\n",
                lineCount, static_cast<long long>(bytes), Median(roundTrip), runs,
                *std::min_element(roundTrip.begin(), roundTrip.end()), *std::max_element(roundTrip.begin(), roundTrip.end()),
                Median(pageText), Median(pageBytes));
}

// CPU time of this thread (the user-interface thread, where the server runs).
double ThreadCpuMs() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

bool WaitFor(const std::function<bool()>& done) {
    return QTest::qWaitFor(done, 600000);
}

// The same in a plain event loop, which sleeps only while no event comes (a
// test wait sleeps between its polls, which would slow a transfer to a peer
// in this thread).
bool LoopUntil(const std::function<bool()>& done) {
    QEventLoop loop;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (done()) loop.quit();
    });
    QElapsedTimer clock;
    clock.start();
    poll.start(5);
    while (!done() && clock.elapsed() < 600000) loop.exec();
    return done();
}

void InvalidEscapes(Form1& form, const char* field, int runs) {
    QByteArray escapes;
    for (int i = 0; i < 150000; ++i) escapes += "%FF%81";
    const QByteArray body = QByteArray(field) + "=" + escapes + (qstrcmp(field, "B3") ? "&B3=x" : "");
    const QByteArray request = "POST /karaoke.asp HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: " +
                               QByteArray::number(body.size()) + "\r\n\r\n" + body;
    std::vector<double> cpu;
    for (int run = 0; run < runs; ++run) {
        RemoteSearchText.clear();
        form.Text1->clear();
        RawClient client(static_cast<quint16>(form.RemotePort()));
        if (!WaitFor([&] { return client.connected(); })) return;
        const double start = ThreadCpuMs();
        client.send(request);
        if (!WaitFor([&] { return client.closed; })) return;
        cpu.push_back(ThreadCpuMs() - start);
    }
    std::printf("POST of %lld bytes of invalid escapes in %s: CPU %8.1f ms per request (median of %d; max %.1f)\n",
                static_cast<long long>(body.size()), field, Median(cpu), runs, *std::max_element(cpu.begin(), cpu.end()));
}

void TricklingPeers(Form1& form) {
    constexpr int kPeers = 20;
    constexpr int kPiece = 512;
    constexpr int kPieces = 1024;  // 512 KB each
    std::vector<std::unique_ptr<RawClient>> peers;
    for (int i = 0; i < kPeers; ++i) peers.push_back(std::make_unique<RawClient>(static_cast<quint16>(form.RemotePort())));
    if (!WaitFor([&] { return std::all_of(peers.begin(), peers.end(), [](const auto& p) { return p->connected(); }); }))
        return;
    const QByteArray head = "GET / HTTP/1.1\r\nX-Filler: ";
    const double start = ThreadCpuMs();
    for (int piece = 0; piece < kPieces; ++piece) {
        QByteArray bytes = piece == 0 ? head + QByteArray(kPiece - head.size(), 'f') : QByteArray(kPiece, 'f');
        for (auto& peer : peers) peer->send(bytes);
        // Every piece arrives on its own: the server has taken it before the next is sent.
        const qsizetype expected = qsizetype(piece + 1) * kPiece;
        if (!WaitFor([&] {
                for (int e = 1; e <= kPeers; ++e)
                    if (form.RemoteReceived(e).size() < expected) return false;
                return true;
            }))
            return;
    }
    const double cpu = ThreadCpuMs() - start;
    std::printf("%d peers trickling %d KB each in %d-byte pieces: CPU %8.1f ms in all (the peers' own sends included)\n",
                kPeers, kPieces * kPiece / 1024, kPiece, cpu);
}

qint64 ResidentBytes() {
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly)) return 0;
    const QList<QByteArray> fields = statm.readAll().split(' ');
    return fields.value(1).toLongLong() * sysconf(_SC_PAGESIZE);
}

void NeverReadingPeerGrowth(Form1& form) {
    constexpr int kSeconds = 20;
    form.List1->clear();
    form.List1->addItems(Lines(27000));
    NeverReadingPeer peer(static_cast<quint16>(form.RemotePort()));
    if (!peer.connected()) return;
    const qint64 before = ResidentBytes();
    QTimer again;
    QObject::connect(&again, &QTimer::timeout, [&] { peer.send("GET / HTTP/1.1\r\n\r\n"); });
    again.start(10);
    QEventLoop loop;
    QTimer::singleShot(kSeconds * 1000, &loop, &QEventLoop::quit);
    loop.exec();
    const qint64 after = ResidentBytes();
    std::printf("peer sending GET every 10 ms and never reading, %d lines: resident size %.1f MB -> %.1f MB over "
                "%d s (growth %.1f MB)\n",
                form.List1->count(), before / 1e6, after / 1e6, kSeconds, (after - before) / 1e6);
    form.List1->clear();
}

void ManyNeverReadingPeers(Form1& form) {
    constexpr int kPeers = 250;
    constexpr int kAddresses = 10;
    form.List1->clear();
    form.List1->addItems(Lines(27000));
    const quint16 port = static_cast<quint16>(form.RemotePort());
    const qint64 before = ResidentBytes();
    const double start = ThreadCpuMs();
    std::vector<std::unique_ptr<NeverReadingPeer>> peers;
    for (int i = 0; i < kPeers; ++i) {
        peers.push_back(std::make_unique<NeverReadingPeer>(port, QHostAddress(0x7f000010u + i % kAddresses)));
        peers.back()->send("GET / HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
    }
    // The phone asks right after them, from an address of its own.
    RawClient phone(port, QHostAddress(QStringLiteral("127.0.0.200")));
    QElapsedTimer phoneClock;
    phoneClock.start();
    phone.send("GET / HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
    double phoneMs = -1;
    QObject::connect(&phone.socket, &QTcpSocket::disconnected, [&] { phoneMs = phoneClock.nsecsElapsed() / 1e6; });
    // Answered: its answer waits on its socket, or has gone whole.
    const auto answered = [&] {
        if (form.RemoteElementCount() < kPeers) return false;
        for (int e = 1; e <= form.RemoteElementCount(); ++e)
            if (form.sckServer->State(e) != 0 && form.sckServer->BytesToWrite(e) == 0) return false;
        return true;
    };
    if (!LoopUntil([&] { return answered() && phone.closed; })) return;
    const double cpu = ThreadCpuMs() - start;
    const qint64 after = ResidentBytes();
    std::printf("%d peers from %d addresses, each one GET of the %d-line page, never reading: resident size %.1f MB -> "
                "%.1f MB (growth %.1f MB); user-interface thread CPU %.1f ms; a phone beside them answered in %.1f ms "
                "(%lld bytes)\n",
                kPeers, kAddresses, form.List1->count(), before / 1e6, after / 1e6, (after - before) / 1e6, cpu, phoneMs,
                static_cast<long long>(phone.received.size()));
    peers.clear();
    WaitFor([&] {
        for (int e = 1; e <= form.RemoteElementCount(); ++e)
            if (form.sckServer->State(e) != 0) return false;
        return true;
    });
    form.List1->clear();
}

// The size of this process's main stack in KB: the kernel grows it to the
// deepest point reached and never shrinks it.
long long MainStackKb() {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly)) return 0;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmStk:")) return line.mid(6).trimmed().split(' ').value(0).toLongLong();
    return 0;
}

const char kNestingProgram[] = "nested-searches-program";

// The program's side of NestedSearches: the window and its server, the search
// text typed, the service's session in the program's cookie jar. It says its
// port, then its main stack and the deepest nesting of remote actions seen so
// far whenever either grows, until it is ended.
int NestingProgram(const QByteArray& cookies) {
    platform::Inet::SharedCookieJar()->setCookiesFromUrl(QNetworkCookie::parseCookies(cookies),
                                                         QUrl(qEnvironmentVariable("VELMORA_SERVICE_URL")));
    Form1 form;
    form.InitWebServer();
    form.Text1->setText(QStringLiteral("あ"));
    std::printf("port %d\n", form.RemotePort());
    std::fflush(stdout);
    long long stackKb = 0;
    int depth = 0;
    QTimer sample;
    QObject::connect(&sample, &QTimer::timeout, [&] {
        const long long nowKb = MainStackKb();
        const int nowDepth = form.RemoteActionDepth();
        if (nowKb <= stackKb && nowDepth <= depth) return;
        stackKb = std::max(stackKb, nowKb);
        depth = std::max(depth, nowDepth);
        std::printf("stack %lld depth %d\n", stackKb, depth);
        std::fflush(stdout);
    });
    sample.start(5);
    return QApplication::exec();
}

// One request on a connection of its own, closed as soon as it is sent; false
// when no connection was made.
bool PostOnce(quint16 port, const QByteArray& request) {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0) return false;
    // A server that no longer takes connections must not hold the pace up.
    const timeval limit{2, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const bool made = ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    if (made) ::send(fd, request.constData(), request.size(), MSG_NOSIGNAL);
    ::close(fd);
    return made;
}

void NestedSearches(const QString& self) {
    constexpr int kPosts = 3000;
    constexpr int kPerSecond = 100;
    constexpr qint64 kPhoneWaitMs = 60000;
    DemoService service;
    QNetworkCookieJar jar;
    if (!service.isRunning() || !service.login(&jar)) {
        std::fprintf(stderr, "the demo service did not start or log in: %s\n", qPrintable(service.errorString()));
        return;
    }
    QByteArrayList cookies;
    for (const QNetworkCookie& cookie : jar.cookiesForUrl(QUrl(service.baseUrl()))) cookies << cookie.toRawForm();
    // Every page held back: each search that starts waits until the release.
    service.control(QStringLiteral("set?silent=1000000000"));
    service.clearLog();

    QProcess program;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("VELMORA_SERVICE_URL"), service.baseUrl());
    program.setProcessEnvironment(environment);
    program.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    quint16 port = 0;
    long long stackKb = 0;
    int depth = -1;  // stays so where the program does not say it
    QObject::connect(&program, &QProcess::readyReadStandardOutput, [&] {
        while (program.canReadLine()) {
            const QList<QByteArray> words = program.readLine().trimmed().split(' ');
            if (words.value(0) == "port") port = static_cast<quint16>(words.value(1).toUInt());
            if (words.value(0) == "stack") stackKb = words.value(1).toLongLong();
            if (words.value(2) == "depth") depth = words.value(3).toInt();
        }
    });
    program.start(self, {QString::fromLatin1(kNestingProgram), QString::fromLatin1(cookies.join('\n'))});
    const auto running = [&] { return program.state() == QProcess::Running; };
    if (!LoopUntil([&] { return port != 0 || program.state() == QProcess::NotRunning; }) || port == 0) {
        std::fprintf(stderr, "the program did not listen\n");
        return;
    }

    const QByteArray search = RemotePost("B3=%8C%9F%8D%F5");
    int sent = 0, refused = 0;
    QElapsedTimer clock;
    clock.start();
    QTimer pace;
    pace.setTimerType(Qt::PreciseTimer);
    QObject::connect(&pace, &QTimer::timeout, [&] {
        const qint64 due = std::min<qint64>(kPosts, clock.elapsed() * kPerSecond / 1000 + 1);
        for (; sent < due; ++sent)
            if (!PostOnce(port, search)) ++refused;
    });
    pace.start(1000 / kPerSecond);
    LoopUntil([&] { return sent == kPosts || !running(); });
    pace.stop();
    const double postingSeconds = clock.elapsed() / 1e3;
    // Each search that starts asks the service for its first page: where
    // searches nest, this counts the nested ones.
    const int searchesHeld = static_cast<int>(
        service.requestLog().count(QStringLiteral("search_result.php?&keybord_name=")));

    // The pages come; then a phone asks for the page.
    service.control(QStringLiteral("reset"));
    service.control(QStringLiteral("release"));
    bool phoneAnswered = false;
    double phoneMs = 0;
    if (running()) {
        RawClient phone(port);
        phone.send("GET / HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
        QElapsedTimer asked;
        asked.start();
        LoopUntil([&] { return phone.closed || !running() || asked.elapsed() > kPhoneWaitMs; });
        phoneAnswered = phone.closed && phone.received.startsWith("HTTP/1.1 200 ");
        phoneMs = asked.nsecsElapsed() / 1e6;
    }
    const bool stayedUp = running();
    const double endSeconds = clock.elapsed() / 1e3;
    if (stayedUp) program.terminate();
    program.waitForFinished(kPhoneWaitMs);
    QCoreApplication::processEvents();  // its last lines

    std::printf("%d of %d one-shot posts of the search sent (%d refused) at %d a second while a search waits, in "
                "%.1f s: searches that reached the service meanwhile %d; deepest nesting of remote actions %s; "
                "main stack %lld KB at most\n",
                sent, kPosts, refused, kPerSecond, postingSeconds, searchesHeld,
                depth < 0 ? "(not told)" : qPrintable(QString::number(depth)), stackKb);
    if (stayedUp)
        std::printf("  the program stayed up; a phone's GET afterwards %s in %.1f ms\n",
                    phoneAnswered ? "answered" : "NOT answered", phoneMs);
    else if (program.exitStatus() == QProcess::CrashExit)
        std::printf("  the program DIED of signal %d (%s) within %.1f s of the first post\n", program.exitCode(),
                    strsignal(program.exitCode()), endSeconds);
    else
        std::printf("  the program ENDED with exit code %d within %.1f s of the first post\n", program.exitCode(),
                    endSeconds);
}

}  // namespace

int main(int argc, char** argv) {
    // Hundreds of peers need two descriptors each in this process.
    rlimit limit{};
    if (getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur < 4096) {
        limit.rlim_cur = std::min<rlim_t>(limit.rlim_max, 4096);
        setrlimit(RLIMIT_NOFILE, &limit);
    }
    QApplication app(argc, argv);
    TestEnv env;
    ResetSharedState();
    RemoteKanaMode = true;
    const QByteArray scenario = argc > 1 ? QByteArray(argv[1]) : QByteArray();
    if (scenario == kNestingProgram) return NestingProgram(argc > 2 ? QByteArray(argv[2]) : QByteArray());
    if (scenario == "nested-searches") {
        NestedSearches(QCoreApplication::applicationFilePath());
        return 0;
    }
    Form1 form;
    form.InitWebServer();
    if (form.RemotePort() == 0) {
        std::fprintf(stderr, "the server did not listen\n");
        return 1;
    }
    Measure(form, 1000, 41);
    Measure(form, 60000, 21);
    form.List1->clear();
    form.SetRemoteTimeLimit(600000);
    form.InitWebServer();
    InvalidEscapes(form, "B3", 4);
    InvalidEscapes(form, "S1", 4);
    TricklingPeers(form);
    form.SetRemoteTimeLimit(30000);  // the program's own
    NeverReadingPeerGrowth(form);
    ManyNeverReadingPeers(form);
    NestedSearches(QCoreApplication::applicationFilePath());
    return 0;
}
