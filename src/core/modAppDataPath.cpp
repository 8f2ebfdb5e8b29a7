#include "core/modAppDataPath.h"

#include <QDir>
#include <optional>

namespace modAppDataPath {
namespace {

// An absolute folder from the environment without trailing "/" ("/" itself
// becomes the empty text, which still means the root), or nothing. Relative
// values are ignored, as the XDG rules ask.
std::optional<QString> absoluteFolder(const char* variable) {
    QString folder = qEnvironmentVariable(variable);
    if (folder.isEmpty() || !QDir::isAbsolutePath(folder)) return std::nullopt;
    while (folder.endsWith(QLatin1Char('/'))) folder.chop(1);
    return folder;
}

}  // namespace

QString GetLocalAppDataPath() {
    if (const auto data = absoluteFolder("XDG_DATA_HOME")) return *data;
    if (const auto home = absoluteFolder("HOME")) return *home + QStringLiteral("/.local/share");
    return {};
}

}  // namespace modAppDataPath

QString AppDataFolder() {
    return modAppDataPath::GetLocalAppDataPath() + QStringLiteral("/Velmora_player");
}
