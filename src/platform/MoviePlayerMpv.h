#pragma once
// Shared set-up of a libmpv core for the movie player and the loading
// animation. Only the player's own sources include this.
#include <QList>
#include <QLoggingCategory>
#include <QPair>
#include <QString>

#include <mpv/client.h>

Q_DECLARE_LOGGING_CATEGORY(lcMpv)

namespace platform::mpvcore {

using OptionList = QList<QPair<QString, QString>>;

// Options every core gets: no user configuration or scripts, no on-screen
// display, no input handling of its own (Qt keeps the mouse and keyboard),
// software decoding, video through the render API.
OptionList BaseOptions();

// Creates and initialises a core with the given options applied in order
// (later ones win). Numbers are parsed with the "C" locale, which libmpv
// needs. Returns nullptr when libmpv cannot start.
mpv_handle* Create(const OptionList& options, const char* logLevel);

// Forwards one libmpv log line to the program's log.
void LogMessage(const mpv_event_log_message* message);

}  // namespace platform::mpvcore
