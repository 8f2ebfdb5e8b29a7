// Memory of the running program after a login (run by hand under a screen and
// under the downloader lock, since the start-up ends the user's downloader:
// `flock /tmp/velmora-downloader.lock xvfb-run -a bench_login`). The real
// start-up runs against the demo service; the login window is filled and
// closed as a user would; then, with the main window shown and idle, the
// resident set of the whole process tree (the program and the browser
// engine's processes, not the demo service) is summed, and its proportional
// share (PSS, shared pages counted once) beside it. Pages shared with programs
// outside the tree lower its PSS, so that figure moves with whatever else runs
// on the machine; the tree's own share (a page shared only with processes
// outside the tree counts whole) does not, and is the figure to compare
// between runs (it needs root to read the pages' frame numbers). Then the
// program's own process by mapping (heap, anonymous memory, each library, data
// files), the largest first, with the C library's allocator figures.
#include "core/Shared.h"
#include "core/modIniEdit.h"
#include "mainwindow/Form1.h"
#include "platform/WebBrowser.h"
#include "settings/frmBrowser.h"
#include "support/DemoService.h"
#include "support/TestEnv.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTest>
#include <QTimer>
#include <QWebEnginePage>
#include <QWebEngineView>
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <malloc.h>
#include <unistd.h>

namespace {

QList<qint64> ChildrenOf(qint64 pid) {
    QList<qint64> children;
    for (const QString& task : QDir(QStringLiteral("/proc/%1/task").arg(pid)).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile file(QStringLiteral("/proc/%1/task/%2/children").arg(pid).arg(task));
        if (!file.open(QIODevice::ReadOnly)) continue;
        for (const QByteArray& word : file.readAll().split(' '))
            if (!word.trimmed().isEmpty()) children << word.trimmed().toLongLong();
    }
    return children;
}

qint64 FieldKb(const QString& path, const QByteArray& name) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return 0;
    for (const QByteArray& line : file.readAll().split('\n'))
        if (line.startsWith(name)) return line.mid(name.size()).trimmed().split(' ').value(0).toLongLong();
    return 0;
}

// The frame numbers of a process's resident pages, read in the mappings
// that have any (a renderer reserves far more address space than it uses).
QList<quint64> ResidentFrames(qint64 pid) {
    QList<quint64> frames;
    QFile smaps(QStringLiteral("/proc/%1/smaps").arg(pid));
    QFile pagemap(QStringLiteral("/proc/%1/pagemap").arg(pid));
    if (!smaps.open(QIODevice::ReadOnly) || !pagemap.open(QIODevice::ReadOnly | QIODevice::Unbuffered)) return frames;
    quint64 start = 0, end = 0;
    for (const QByteArray& line : smaps.readAll().split('\n')) {
        const QList<QByteArray> words = line.simplified().split(' ');
        if (words.size() >= 5 && words[0].contains('-') && !words[0].endsWith(':')) {
            start = words[0].split('-').value(0).toULongLong(nullptr, 16);
            end = words[0].split('-').value(1).toULongLong(nullptr, 16);
        } else if (words.size() >= 2 && words[0] == "Rss:" && words[1] != "0" && end > start) {
            const quint64 page = 4096;
            if (!pagemap.seek(qint64(start / page * 8))) continue;
            const QByteArray entries = pagemap.read(qint64((end - start) / page * 8));
            for (qsizetype i = 0; i + 8 <= entries.size(); i += 8) {
                quint64 entry;
                std::memcpy(&entry, entries.constData() + i, 8);
                const quint64 frame = entry & ((quint64(1) << 55) - 1);
                if ((entry >> 63) && frame) frames << frame;
            }
        }
    }
    return frames;
}

// Each process's share in kB of the pages resident in the tree, a page shared
// by n processes of the tree counting 1/n to each. The program's own pages are
// read first, before the tables here grow.
QHash<qint64, double> OwnShares(const QList<qint64>& tree) {
    QHash<qint64, QList<quint64>> frames;
    QHash<quint64, int> mappers;
    for (qint64 pid : tree) {
        frames[pid] = ResidentFrames(pid);
        for (quint64 frame : frames[pid]) ++mappers[frame];
    }
    QHash<qint64, double> shares;
    for (qint64 pid : tree)
        for (quint64 frame : frames[pid]) shares[pid] += 4.0 / mappers[frame];
    return shares;
}

struct Share {
    qint64 rss = 0, pss = 0, mappings = 0;
};

// The group of a mapping: a file by its name (libraries without their version
// suffix), else the kernel's name for it, else anonymous.
QString MappingGroup(const QByteArray& name) {
    if (name.isEmpty()) return QStringLiteral("anonymous");
    QString group = QString::fromLocal8Bit(name);
    if (group.startsWith(QLatin1Char('['))) return group;
    if (group.startsWith(QLatin1String("/memfd:"))) return QStringLiteral("memfd");
    group = group.section(QLatin1Char('/'), -1);
    if (group.contains(QLatin1String(".so"))) return group.section(QLatin1String(".so"), 0, 0) + QStringLiteral(".so");
    return group;
}

void PrintBreakdown(qint64 pid) {
    QFile smaps(QStringLiteral("/proc/%1/smaps").arg(pid));
    if (!smaps.open(QIODevice::ReadOnly)) return;
    QHash<QString, Share> groups;
    Share* current = nullptr;
    for (const QByteArray& line : smaps.readAll().split('\n')) {
        const QList<QByteArray> words = line.simplified().split(' ');
        if (words.size() >= 5 && words[0].contains('-') && !words[0].endsWith(':')) {
            current = &groups[MappingGroup(words.size() > 5 ? line.mid(line.indexOf(words[5])) : QByteArray())];
            ++current->mappings;
        } else if (current && words.size() >= 2 && words[0] == "Rss:") {
            current->rss += words[1].toLongLong();
        } else if (current && words.size() >= 2 && words[0] == "Pss:") {
            current->pss += words[1].toLongLong();
        }
    }
    QList<QPair<QString, Share>> sorted;
    for (auto it = groups.cbegin(); it != groups.cend(); ++it) sorted << qMakePair(it.key(), it.value());
    std::sort(sorted.begin(), sorted.end(), [](const auto& a, const auto& b) { return a.second.rss > b.second.rss; });
    std::printf("main process by mapping (kB):\n");
    Share rest;
    for (int i = 0; i < sorted.size(); ++i) {
        const Share& s = sorted[i].second;
        if (i < 30) {
            std::printf("  %-40s RSS %7lld  PSS %7lld  (%lld mappings)\n", qPrintable(sorted[i].first), s.rss, s.pss,
                        s.mappings);
        } else {
            rest.rss += s.rss;
            rest.pss += s.pss;
            ++rest.mappings;
        }
    }
    std::printf("  %-40s RSS %7lld  PSS %7lld  (%lld groups)\n", "the rest", rest.rss, rest.pss, rest.mappings);
    const struct mallinfo2 heap = ::mallinfo2();
    std::printf("C allocator: %.1f MB taken from the system (%.1f MB mapped apart), %.1f MB in use, %.1f MB free\n",
                (heap.arena + heap.hblkhd) / 1048576.0, heap.hblkhd / 1048576.0, (heap.uordblks + heap.hblkhd) / 1048576.0,
                heap.fordblks / 1048576.0);
}

}  // namespace

int main(int argc, char** argv) {
    platform::PrepareWebBrowserEngine();
    QApplication app(argc, argv);
    TestEnv env;
    DemoService service;
    if (!service.isRunning()) {
        std::fprintf(stderr, "demo service: %s\n", qPrintable(service.errorString()));
        return 1;
    }
    qputenv("VELMORA_SERVICE_URL", service.baseUrl().toUtf8());
    qputenv("VELMORA_DOWNLOAD_PREFIX", service.downloadPrefix().toUtf8());
    WriteIni(QStringLiteral("bitrate"), QStringLiteral("priority"), QStringLiteral("1"));
    WriteIni(QStringLiteral("Download"), QStringLiteral("Location"), env.root() + QStringLiteral("/save"));

    // The user at the login window: fill the form once its page is there (the
    // address comes before the document, so until the form has been found and
    // sent), close the window once the member page has been reached.
    bool submitted = false;
    QTimer user;
    QObject::connect(&user, &QTimer::timeout, [&] {
        auto* login = qobject_cast<frmBrowser*>(QApplication::activeModalWidget());
        if (!login) return;
        if (!submitted && login->WebBrowser1->LocationURL() == service.baseUrl()) {
            login->WebBrowser1->view()->page()->runJavaScript(
                QStringLiteral("var f = document.querySelector('form.login'); if (f) {"
                               "document.querySelector('input[name=user]').value = 'demo';"
                               "document.querySelector('input[name=password]').value = 'demo';"
                               "f.submit(); }"
                               "!!f"),
                [&submitted](const QVariant& sent) { submitted = submitted || sent.toBool(); });
        }
        if (!MemberPath.isEmpty()) login->close();
    });
    user.start(200);

    Form1 form(nullptr, 0);
    form.Form_Load();
    user.stop();
    if (MemberPath.isEmpty()) {
        std::fprintf(stderr, "no login\n");
        return 1;
    }
    QTest::qWait(15000);  // idle with the main window shown

    const qint64 self = ::getpid();
    QList<qint64> tree = {self};
    for (int i = 0; i < tree.size(); ++i)
        for (qint64 child : ChildrenOf(tree[i]))
            if (!QFile::symLinkTarget(QStringLiteral("/proc/%1/exe").arg(child)).endsWith(QLatin1String("velmora-demo-service")))
                tree << child;
    // Sizes first, before the page tables below take memory of their own.
    QHash<qint64, QPair<qint64, qint64>> sizes;
    for (qint64 pid : tree)
        sizes[pid] = {FieldKb(QStringLiteral("/proc/%1/status").arg(pid), "VmRSS:"),
                      FieldKb(QStringLiteral("/proc/%1/smaps_rollup").arg(pid), "Pss:")};
    const QHash<qint64, double> shares = OwnShares(tree);
    qint64 rss = 0, pss = 0;
    double own = 0;
    for (qint64 pid : tree) {
        const double share = shares.value(pid);
        own += share;
        const auto [r, p] = sizes[pid];
        rss += r;
        pss += p;
        QFile comm(QStringLiteral("/proc/%1/comm").arg(pid));
        const QByteArray name = comm.open(QIODevice::ReadOnly) ? comm.readAll().trimmed() : QByteArray();
        std::printf("  %-8lld %-20s RSS %7lld kB  PSS %7lld kB  own share %7.0f kB\n", pid, name.constData(), r, p,
                    share);
    }
    std::printf("member word: %s\n", qPrintable(MemberPath));
    std::printf("process tree after login (%lld processes): RSS %.1f MB, PSS %.1f MB, own share %.1f MB\n",
                qint64(tree.size()), rss / 1024.0, pss / 1024.0, own / 1024.0);
    PrintBreakdown(self);
    std::fflush(stdout);
    ::_exit(0);
}
