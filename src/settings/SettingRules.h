#pragma once
// Rules of the settings dialog that need no window: the buffer range of each
// bitrate preference, how stored values are shown, where the dialog may stand
// beside the main window.
#include <QRect>
#include <QString>
#include <optional>

namespace settings {

// Bitrate options: 0 "300k 優先", 1 "600k 優先", 2 "1M   優先"; -1 none.
inline constexpr int kNoOption = -1;

struct BufferRange {
    int lower = 1;
    int upper = 20;
};
// The buffer slider's bounds in MB for a bitrate option (1..20 with none).
BufferRange BufferRangeFor(int option);

// The option a stored [bitrate] priority selects: "0", "1" or "2"; anything
// else (empty included) selects none.
int OptionFromPriority(const QString& stored);

// A stored buffer size as the buffer slider shows it within `range`: empty
// leaves `initial`; a value that is not a whole number from 1 to 32767 counts
// as 1 (as at start-up); the result is brought into the range.
int BufferSliderValue(const QString& stored, int initial, BufferRange range);

// True when `location` reads back from the settings file as exactly itself
// (it could otherwise be cut, lose blanks or change characters that have no
// CP932 form, and name another folder).
bool LocationReadsBack(const QString& location);

// A typed save folder with a leading "~" (alone or before "/") as the home
// folder; anything else as typed.
QString WithHomeExpanded(const QString& typed, const QString& home);

// A save folder (after WithHomeExpanded) shorter than 4 characters: a drive
// root such as "C:\" or "/", or nothing. Refused with the root message.
bool IsDriveRoot(const QString& folder);

// A save folder (after WithHomeExpanded) that may be made and stored: absolute
// on disk (only a leading "/" makes it so; the toolkit also takes its ":"
// resource paths as absolute) and reading back from the settings file as
// itself. A relative one would name a folder wherever the program happens to
// have been started.
bool IsStorableSaveFolder(const QString& folder);

// The top edge the dialog must move to so that it stays clear of the main
// window, or nothing when it may stay: when its top edge lies in the main window's
// height (below the top, not below the bottom) and its left edge left of the
// main window's middle, it drops to just below the main window.
std::optional<int> DialogTopBelowMainWindow(const QRect& dialog, const QRect& mainWindow);

}  // namespace settings
