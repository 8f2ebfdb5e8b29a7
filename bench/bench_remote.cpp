// Benchmark of the remote page (run by hand under a screen, e.g.
// `xvfb-run -a bench_remote`): a GET of the page over loopback with 1000 and
// with 60000 lines in the result list, from the request sent to the last byte
// received (the server closes the connection after it), median of the runs;
// and the parts on their own: the page text, its CP932 form.
#include "core/Shared.h"
#include "mainwindow/Form1.h"
#include "platform/Cp932.h"
#include "remote/modWebPages.h"
#include "support/RawClient.h"
#include "support/TestEnv.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QListWidget>
#include <QtTest>
#include <algorithm>
#include <cstdio>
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
        RawClient client(static_cast<quint16>(form.m_Port));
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

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    TestEnv env;
    ResetSharedState();
    RemoteKanaMode = true;
    Form1 form;
    form.InitWebServer();
    if (form.m_Port == 0) {
        std::fprintf(stderr, "the server did not listen\n");
        return 1;
    }
    Measure(form, 1000, 41);
    Measure(form, 60000, 21);
    return 0;
}
