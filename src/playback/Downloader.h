#pragma once
// Starting the external downloader Fennix. It is started with an argument list
// (never through a shell, so nothing in a link or a path is ever interpreted),
// without a window, and not waited for; it is ended by name
// (TerminateProcessByTitle).
#include <QString>

namespace downloader {

// ProgramFolder() + "/Fennix", or the path in the environment variable
// VELMORA_DOWNLOADER when it is set (tests use it to run without a downloader).
QString ProgramPath();

// Starts `Fennix <link> <target>`; false when the program could not be started.
bool Start(const QString& link, const QString& target);

// True when the downloader last started for `target` has exited by itself and
// reported the whole video written (exit code 0). A download cut short, ended
// by TerminateProcessByTitle or still running gives false. The file length
// alone cannot tell a finished download from one that stopped for good.
bool FinishedWell(const QString& target);

}  // namespace downloader
