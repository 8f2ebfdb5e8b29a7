#pragma once
// The running processes as /proc shows them, for finding the downloader by
// the name of its executable.
#include <QByteArrayView>
#include <QList>
#include <QString>
#include <optional>

namespace platform {

struct ProcessInfo {
    qint64 pid = 0;
    uint realUid = 0;
    quint64 startTime = 0;   // clock ticks after boot
    QString executableName;  // file name of the executable
};

// Fields of /proc/PID/stat that the scan needs.
struct ProcStat {
    char state = '?';        // "R", "S", "Z" ...
    quint64 flags = 0;       // the kernel's PF_* flags
    quint64 startTime = 0;   // clock ticks after boot
};

// The fields of a /proc/PID/stat text; nothing when it is cut off or garbled.
// The command name in parentheses may itself hold blanks and parentheses.
std::optional<ProcStat> ParseProcStat(QByteArrayView stat);

// The real user id from a /proc/PID/status text ("Uid:" line, first number).
std::optional<uint> ParseRealUid(QByteArrayView status);

// The file name of an executable from the target of /proc/PID/exe; the
// kernel's " (deleted)" mark of a replaced file is dropped.
QString ExecutableNameFromLink(QByteArrayView target);

// Processes under `procRoot` that can still be ended: zombies and kernel
// threads are left out. With `onlyUid`, only processes of that real user.
// The name comes from the exe link, or from "comm" when the link is unreadable.
QList<ProcessInfo> ListProcesses(const QString& procRoot, std::optional<uint> onlyUid);

// The pid of the oldest process (by start time, then pid) of user `uid`, other
// than `selfPid`, whose executable name contains `needle` without regard to
// case; 0 when none does or `needle` is empty.
qint64 OldestMatchingProcess(const QList<ProcessInfo>& processes, const QString& needle, uint uid, qint64 selfPid);

}  // namespace platform
