#pragma once
// Every way the system or the desktop asks the program to end, brought to one
// call on the user-interface thread: SIGTERM, SIGHUP and SIGINT, the session
// manager's request at log-out, and the application being told to quit.
#include <QObject>
#include <functional>

namespace platform {

// From here on every close request runs `close` in the event loop (a later
// call replaces it). Nothing runs once `context` is gone. The signal handler
// itself only writes one byte into a socket that the event loop watches.
void OnCloseRequest(QObject* context, std::function<void()> close);

}  // namespace platform
