// Benchmark of the remote page (run by hand under a screen, e.g.
// `xvfb-run -a bench_remote`): a GET of the page over loopback with 1000 and
// with 60000 lines in the result list, from the request sent to the last byte
// received (the server closes the connection after it), median of the runs;
// and the parts on their own: the page text, its CP932 form. Then what hostile
// peers cost the user-interface thread in CPU time: a POST of 900 KB of
// escapes that decode to invalid Shift_JIS, and 20 peers trickling 512 KB of
// a request head that never ends, in 512-byte pieces. Last, what a peer that
// sends its request every 10 ms and never reads costs in memory: the growth of
// the process's resident size over 20 s, with 27000 lines in the list.
#include "core/Shared.h"
#include "mainwindow/Form1.h"
#include "platform/Cp932.h"
#include "remote/SocketArray.h"
#include "remote/modWebPages.h"
#include "support/RawClient.h"
#include "support/TestEnv.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QListWidget>
#include <QtTest>
#include <functional>
#include <algorithm>
#include <cstdio>
#include <ctime>
#include <memory>
#include <sys/resource.h>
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
    return 0;
}
