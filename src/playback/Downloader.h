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

// The target of the downloader started last ("" before the first).
QString LastTarget();

// How the downloader last started for a target has ended, by its exit code.
enum class Ending {
    None,           // still running, ended by TerminateProcessByTitle, or never started
    Whole,          // exit 0: the file holds exactly the whole video its server announced
    LengthUnknown,  // exit 3: the body ended, but its length was never announced
    Failed,         // any other exit: cut short, refused, not written
};
Ending EndingOf(const QString& target);

// The download may be played as it is: it has ended by itself with all that
// was sent (whole, or of a length never announced). A file that merely stopped
// growing cannot tell this.
bool Ended(const QString& target);

// The download is the whole video and may be kept in the cache.
bool FinishedWell(const QString& target);

}  // namespace downloader
