#pragma once
#include <QString>

namespace modAppDataPath {
// The per-user local application-data folder ($XDG_DATA_HOME, else
// ~/.local/share), asked anew at every call; no trailing "/". Empty when no
// folder can be determined.
QString GetLocalAppDataPath();
}  // namespace modAppDataPath

// GetLocalAppDataPath() + "/Velmora_player": the settings file and the work folder.
QString AppDataFolder();
