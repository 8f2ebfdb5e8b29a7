// Benchmark of the catalogue search (run by hand under a screen, e.g.
// `xvfb-run -a bench_search`): reading one full 100000-byte result page
// (CP932 decoding, rows, variant choice, full-width lines), and whole
// multi-page searches against the demo service without delays, set against
// the floor of the page wait itself (100 polls of event processing + 1 ms).
#include "DemoPages.h"
#include "mainwindow/Form1.h"
#include "core/Shared.h"
#include "core/modIniEdit.h"
#include "platform/Cp932.h"
#include "platform/DoEvents.h"
#include "platform/Inet.h"
#include "search/FetchServicePage.h"
#include "search/ResultPage.h"
#include "support/DemoService.h"
#include "support/TestEnv.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QListWidget>
#include <QRadioButton>
#include <cstdio>

namespace {

// A result page of exactly 100000 CP932 bytes: the service's own page with
// rows of the whole catalogue repeated to fill it, cut at the read limit.
QByteArray FullPage(const demo::DemoCatalogue& catalogue) {
    const QString page = demo::ResultPage(catalogue.songs, 1, QStringLiteral("全曲"));
    const qsizetype rowsStart = page.indexOf(QStringLiteral("\t\t<tr bgcolor=\"#e0e0e0\">"));
    QString text = page.left(rowsStart);
    for (int start = 1; platform::ToCp932(text).size() < kPageChunkBytes; start += 30) {
        const QString next = demo::ResultPage(catalogue.songs, 1 + (start - 1) % 540, QStringLiteral("全曲"));
        const qsizetype a = next.indexOf(QStringLiteral("\t\t<tr bgcolor=\"#e0e0e0\">"));
        const qsizetype b = next.lastIndexOf(QStringLiteral("\t</table>"));
        text += next.mid(a, b - a);
    }
    return platform::ToCp932(text).left(kPageChunkBytes);
}

double PollFloorMs(int pages) {
    QElapsedTimer clock;
    clock.start();
    for (int p = 0; p < pages; ++p)
        for (int i = 0; i < kWaitPasses; ++i) {
            DoEvents();
            SleepMs(1);
        }
    return double(clock.nsecsElapsed()) / 1e6 / pages;
}

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    TestEnv env;
    const demo::DemoCatalogue catalogue = demo::LoadCatalogue(demo::BundledCataloguePath());

    // ---- one full page, decoded as GetChunk decodes it
    const QByteArray bytes = FullPage(catalogue);
    QElapsedTimer tableClock;
    tableClock.start();
    (void)platform::FromCp932Fast(QByteArrayView("x"));
    std::printf("code-page table, built once: %.2f ms\n", double(tableClock.nsecsElapsed()) / 1e6);
    int lines = 0;
    int rows = 0;
    const int iterations = 2000;
    QElapsedTimer clock;
    clock.start();
    for (int i = 0; i < iterations; ++i) {
        const QString text = platform::FromCp932Fast(bytes);
        const resultpage::PageRead read = resultpage::ReadResultPage(text, QStringLiteral("1"));
        lines = int(read.hits.size());
        rows = read.nextRow;
    }
    const double parseMs = double(clock.nsecsElapsed()) / 1e6 / iterations;
    std::printf("full page: %lld bytes, %d rows, %d lines: %.3f ms per page (decode + rows + wide lines), %d runs\n",
                static_cast<long long>(bytes.size()), rows, lines, parseMs, iterations);

    clock.restart();
    for (int i = 0; i < iterations; ++i) (void)platform::FromCp932Fast(bytes);
    std::printf("  of which CP932 decoding: %.3f ms (the general converter: ", double(clock.nsecsElapsed()) / 1e6 / iterations);
    clock.restart();
    for (int i = 0; i < iterations; ++i) (void)platform::FromCp932(bytes);
    std::printf("%.3f ms)\n", double(clock.nsecsElapsed()) / 1e6 / iterations);
    const QString decoded = platform::FromCp932Fast(bytes);
    clock.restart();
    for (int i = 0; i < iterations; ++i) (void)resultpage::ReadResultPage(decoded, QStringLiteral("1"));
    std::printf("  of which reading rows and making lines: %.3f ms\n", double(clock.nsecsElapsed()) / 1e6 / iterations);

    // ---- whole searches against the demo service
    DemoService service;
    if (!service.isRunning()) {
        std::printf("demo service did not start: %s\n", qPrintable(service.errorString()));
        return 1;
    }
    qputenv("VELMORA_SERVICE_URL", service.baseUrl().toUtf8());
    service.login(platform::Inet::SharedCookieJar(), QStringLiteral("free"));
    WriteIni(QStringLiteral("bitrate"), QStringLiteral("priority"), QStringLiteral("1"));

    Form1 form;
    form.show();
    const double floorMs = PollFloorMs(20);
    std::printf("wait floor: %.2f ms per page (100 polls of events + 1 ms sleep, nothing arriving)\n", floorMs);

    struct Case {
        const char* name;
        QString text;
        bool title;
    } cases[] = {{"title あ, prefix", QStringLiteral("あ"), true}, {"singer ミ, partial", QStringLiteral("ミ"), false}};
    for (const Case& c : cases) {
        const int runs = 5;
        double total = 0;
        int pages = 0;
        int listed = 0;
        for (int r = 0; r < runs; ++r) {
            service.clearLog();
            form.Text1->setText(c.text);
            form.Option1[c.title ? 0 : 1]->setChecked(true);
            form.Option2[c.title ? 0 : 1]->setChecked(true);
            clock.restart();
            form.Command18_Click(0);
            total += double(clock.nsecsElapsed()) / 1e6;
            pages = int(service.requestBlocks().size());
            listed = form.List1->count();
        }
        const double perPage = total / runs / pages;
        std::printf("search %s: %d pages, %d lines, %.1f ms per search, %.2f ms per page (%.1f %% over the floor)\n",
                    c.name, pages, listed, total / runs, perPage, (perPage / floorMs - 1) * 100);
    }
    return 0;
}
