#include "core/modTeminateProcess.h"

#include "platform/ProcessTable.h"

#include <climits>
#include <csignal>
#include <sys/types.h>
#include <unistd.h>

namespace modTeminateProcess {

qint64 FindWindowByTitle(const QString& name) {
    // The program passes the Windows file name; the executable here has no ".exe".
    QString needle = name;
    if (needle.endsWith(QStringLiteral(".exe"), Qt::CaseInsensitive)) needle.chop(4);
    needle = needle.toUpper();
    // An empty name is contained in every name: it must not pick a victim.
    if (needle.isEmpty()) return 0;
    const uint uid = ::getuid();
    return platform::OldestMatchingProcess(platform::ListProcesses(QStringLiteral("/proc"), uid), needle, uid,
                                           ::getpid());
}

void TerminateIfWindow(qint64 pid) {
    // pid 0 and negative ids would signal whole process groups.
    if (pid <= 0 || pid > INT_MAX || pid == ::getpid()) return;
    const auto target = static_cast<pid_t>(pid);
    if (::kill(target, 0) == 0) ::kill(target, SIGKILL);
}

void TerminateProcessByTitle(const QString& name) {
    TerminateIfWindow(FindWindowByTitle(name));
}

}  // namespace modTeminateProcess
