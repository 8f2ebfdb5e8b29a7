// Memory of the running program after a login (run by hand under a screen and
// under the downloader lock, since the start-up ends the user's downloader:
// `flock /tmp/velmora-downloader.lock xvfb-run -a bench_login`). The real
// start-up runs against the demo service; the login window is filled and
// closed as a user would; then, with the main window shown and idle, the
// resident set of the whole process tree (the program and the browser
// engine's processes, not the demo service) is summed, and its proportional
// share (PSS, shared pages counted once) beside it.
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
#include <cstdio>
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

    // The user at the login window: fill the form once its page is there, close
    // the window once the member page has been reached.
    bool submitted = false;
    QTimer user;
    QObject::connect(&user, &QTimer::timeout, [&] {
        auto* login = qobject_cast<frmBrowser*>(QApplication::activeModalWidget());
        if (!login) return;
        if (!submitted && login->WebBrowser1->LocationURL() == service.baseUrl()) {
            login->WebBrowser1->view()->page()->runJavaScript(QStringLiteral(
                "var f = document.querySelector('form.login'); if (f) {"
                "document.querySelector('input[name=user]').value = 'demo';"
                "document.querySelector('input[name=password]').value = 'demo';"
                "f.submit(); }"));
            submitted = true;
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
    qint64 rss = 0, pss = 0;
    for (qint64 pid : tree) {
        const qint64 r = FieldKb(QStringLiteral("/proc/%1/status").arg(pid), "VmRSS:");
        const qint64 p = FieldKb(QStringLiteral("/proc/%1/smaps_rollup").arg(pid), "Pss:");
        rss += r;
        pss += p;
        QFile comm(QStringLiteral("/proc/%1/comm").arg(pid));
        const QByteArray name = comm.open(QIODevice::ReadOnly) ? comm.readAll().trimmed() : QByteArray();
        std::printf("  %-8lld %-20s RSS %7lld kB  PSS %7lld kB\n", pid, name.constData(), r, p);
    }
    std::printf("member word: %s\n", qPrintable(MemberPath));
    std::printf("process tree after login (%lld processes): RSS %.1f MB, PSS %.1f MB\n", qint64(tree.size()),
                rss / 1024.0, pss / 1024.0);
    std::fflush(stdout);
    ::_exit(0);
}
