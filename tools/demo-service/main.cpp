// velmora-demo-service: the demo karaoke service the player talks to when no
// real service is configured, and the one the tests run against.
#include "DemoServer.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QRegularExpression>
#include <QSocketNotifier>
#include <QStandardPaths>

#include <csignal>
#include <cstdio>
#include <sys/socket.h>
#include <unistd.h>

namespace {

int g_signalPipe[2] = {-1, -1};

void OnSignal(int) {
    const char c = 1;
    [[maybe_unused]] const ssize_t n = ::write(g_signalPipe[1], &c, 1);
}

// SIGTERM and SIGINT end the event loop, so a running ffmpeg is stopped and its
// half-written file removed.
void QuitOnSignals(QCoreApplication* app) {
    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, g_signalPipe) != 0) return;
    auto* notifier = new QSocketNotifier(g_signalPipe[0], QSocketNotifier::Read, app);
    QObject::connect(notifier, &QSocketNotifier::activated, app, [notifier]() {
        notifier->setEnabled(false);
        QCoreApplication::quit();
    });
    struct sigaction action {};
    action.sa_handler = OnSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    ::sigaction(SIGTERM, &action, nullptr);
    ::sigaction(SIGINT, &action, nullptr);
}

bool ParseNumber(const QString& text, qint64 low, qint64 high, qint64* out) {
    bool ok = false;
    const qint64 n = text.toLongLong(&ok);
    if (!ok || n < low || n > high) return false;
    *out = n;
    return true;
}

}  // namespace

int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("velmora-demo-service"));

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Demo karaoke service for Velmora Player."));
    parser.addHelpOption();
    const QCommandLineOption port(QStringLiteral("port"), QStringLiteral("Port on 127.0.0.1 (0: any free port)."),
                                  QStringLiteral("N"), QString::number(kDemoServicePort));
    const QCommandLineOption data(QStringLiteral("data"), QStringLiteral("Catalogue file (default: the bundled one)."),
                                  QStringLiteral("file"));
    const QCommandLineOption cache(QStringLiteral("video-cache"), QStringLiteral("Folder for the generated videos."),
                                   QStringLiteral("dir"));
    const QCommandLineOption seconds(QStringLiteral("video-seconds"), QStringLiteral("Length of the videos."),
                                     QStringLiteral("N"), QStringLiteral("30"));
    const QCommandLineOption rate(QStringLiteral("rate"),
                                  QStringLiteral("Download rate in bytes per second (0: unlimited)."),
                                  QStringLiteral("bytes"), QStringLiteral("250000"));
    const QCommandLineOption host(QStringLiteral("download-host"),
                                  QStringLiteral("Host name written into the download links."),
                                  QStringLiteral("host"), QStringLiteral("localhost"));
    const QCommandLineOption ffmpeg(QStringLiteral("ffmpeg"), QStringLiteral("The ffmpeg program."),
                                    QStringLiteral("path"), QStringLiteral("ffmpeg"));
    const QCommandLineOption verbose(QStringLiteral("verbose"), QStringLiteral("Print each request line on stderr."));
    const QCommandLineOption open(QStringLiteral("open-session"),
                                  QStringLiteral("Serve member pages without a login, as one guest session."));
    parser.addOptions({port, data, cache, seconds, rate, host, ffmpeg, verbose, open});
    parser.process(app);

    auto fail = [](const QString& message) {
        std::fprintf(stderr, "velmora-demo-service: %s\n", qPrintable(message));
        return 2;
    };

    demo::DemoServer::Options options;
    qint64 n = 0;
    if (!ParseNumber(parser.value(port), 0, 65535, &n)) return fail(QStringLiteral("bad --port"));
    options.port = quint16(n);
    if (!ParseNumber(parser.value(seconds), 1, 3600, &n)) return fail(QStringLiteral("bad --video-seconds"));
    options.videoSeconds = int(n);
    if (!ParseNumber(parser.value(rate), 0, qint64(1) << 40, &n)) return fail(QStringLiteral("bad --rate"));
    options.rate = n;
    options.downloadHost = parser.value(host);
    static const QRegularExpression hostName(QStringLiteral("^[A-Za-z0-9.:-]+$"));
    if (!hostName.match(options.downloadHost).hasMatch()) return fail(QStringLiteral("bad --download-host"));
    options.dataFile = parser.value(data);
    options.ffmpeg = parser.value(ffmpeg);
    options.verbose = parser.isSet(verbose);
    options.openSession = parser.isSet(open);
    options.videoCache = parser.value(cache);
    if (options.videoCache.isEmpty()) {
        // $XDG_CACHE_HOME, else ~/.cache
        QString base = qEnvironmentVariable("XDG_CACHE_HOME");
        if (base.isEmpty()) base = QDir::homePath() + QStringLiteral("/.cache");
        options.videoCache = base + QStringLiteral("/velmora-demo-videos");
    }
    options.videoCache = QDir(options.videoCache).absolutePath();
    if (!QDir().mkpath(options.videoCache)) return fail(QStringLiteral("cannot create %1").arg(options.videoCache));

    QuitOnSignals(&app);
    demo::DemoServer server(options);
    QString error;
    if (!server.start(&error)) return fail(error);
    std::printf("listening %u\n", unsigned(server.port()));
    std::fflush(stdout);
    return app.exec();
}
