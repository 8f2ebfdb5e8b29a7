#pragma once
#include <QString>

// Ends the downloader, which the program knows only by name.
namespace modTeminateProcess {
// Ends the oldest process of the current user (never this one) whose executable
// name contains `name` without regard to case; a ".exe" suffix of `name` is
// dropped. At most one process per call; nothing happens when none matches.
void TerminateProcessByTitle(const QString& name);
// The process id of that process, or 0.
qint64 FindWindowByTitle(const QString& name);
// Kills `pid` when it still runs.
void TerminateIfWindow(qint64 pid);
}  // namespace modTeminateProcess
using modTeminateProcess::TerminateProcessByTitle;
