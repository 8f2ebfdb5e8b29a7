/*
 * Funnels signals, the session manager's request and aboutToQuit into one stored callback, run by
 * CloseHub::Fire. A signal takes a detour: the handler writes its number to a socket pair, and a
 * notifier on the other end picks it up in the event loop. The application object must exist
 * before the first OnCloseRequest, and the callback must bear repeated calls, as when it quits the
 * application and aboutToQuit follows.
 */
#include "platform/CloseRequests.h"

#include <QGuiApplication>
#include <QPointer>
#include <QSessionManager>
#include <QSocketNotifier>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace platform {
namespace {

// [0] written by the signal handler, [1] read by the event loop.
int g_signalSocket[2] = {-1, -1};

void OnSignal(int signal) {
    // Only async-signal-safe calls here.
    const int saved = errno;
    const char byte = static_cast<char>(signal);
    [[maybe_unused]] const ssize_t n = ::write(g_signalSocket[0], &byte, 1);
    // The interrupted code may be about to read errno, so the write must not change it.
    errno = saved;
}

class CloseHub : public QObject {
public:
    explicit CloseHub(QObject* parent) : QObject(parent) {}

    QPointer<QObject> context;
    std::function<void()> close;

    bool Fire() {
        // The QPointer turns null when the context is deleted; false then sends a signal on to its
        // default action.
        if (!context || !close) return false;
        close();
        return true;
    }

    void WatchSignals() {
        if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, g_signalSocket) != 0) return;
        // A full socket never blocks the handler; one pending byte is enough.
        for (int fd : g_signalSocket) ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
        auto* notifier = new QSocketNotifier(g_signalSocket[1], QSocketNotifier::Read, this);
        connect(notifier, &QSocketNotifier::activated, this, [this] {
            char buffer[64];
            int signal = 0;
            // Drains the socket, so signals pending together cause one close and the last number
            // wins: 15 then 1 leaves 1. Being non-blocking, the read fails once nothing is left,
            // which ends the loop.
            for (ssize_t n; (n = ::read(g_signalSocket[1], buffer, sizeof buffer)) > 0;) signal = buffer[n - 1];
            if (signal == 0 || Fire()) return;
            // Nobody left to close: the signal does what it does by default.
            ::signal(signal, SIG_DFL);
            ::raise(signal);
        });
        // Installed last, so the handler never runs without its socket; if socketpair fails, the
        // signals keep their earlier behaviour.
        struct sigaction action {};
        action.sa_handler = &OnSignal;
        sigemptyset(&action.sa_mask);
        action.sa_flags = SA_RESTART;
        for (int signal : {SIGTERM, SIGHUP, SIGINT}) ::sigaction(signal, &action, nullptr);
    }
};

CloseHub* g_hub = nullptr;

}  // namespace

void OnCloseRequest(QObject* context, std::function<void()> close) {
    if (!g_hub) {
        g_hub = new CloseHub(QCoreApplication::instance());
        QObject::connect(g_hub, &QObject::destroyed, [] { g_hub = nullptr; });
        g_hub->WatchSignals();
        if (auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
            QObject::connect(app, &QGuiApplication::commitDataRequest, g_hub, [](QSessionManager&) {
                if (g_hub) g_hub->Fire();
            });
        QObject::connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, g_hub, [] {
            if (g_hub) g_hub->Fire();
        });
    }
    g_hub->context = context;
    g_hub->close = std::move(close);
}

}  // namespace platform
