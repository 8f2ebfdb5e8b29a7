#include "settings/SettingRules.h"

#include "core/Folders.h"
#include "platform/ProfileFile.h"

#include <algorithm>

namespace settings {

BufferRange BufferRangeFor(int option) {
    switch (option) {
    case 0:
        return {1, 6};
    case 1:
        return {1, 12};
    case 2:
        return {2, 20};
    default:
        return {1, 20};
    }
}

int OptionFromPriority(const QString& stored) {
    if (stored == QLatin1String("0")) return 0;
    if (stored == QLatin1String("1")) return 1;
    if (stored == QLatin1String("2")) return 2;
    return kNoOption;
}

int BufferSliderValue(const QString& stored, int initial, BufferRange range) {
    const int value = stored.isEmpty() ? initial : BufferFromSetting(stored);
    return std::clamp(value, range.lower, range.upper);
}

bool LocationReadsBack(const QString& location) {
    const QString section = QStringLiteral("Download");
    const QString key = QStringLiteral("Location");
    const auto file = platform::profile::WriteString(QByteArrayView(), section, key, location);
    return file && platform::profile::ReadString(*file, section, key) == location;
}

QString WithHomeExpanded(const QString& typed, const QString& home) {
    if (typed == QLatin1String("~")) return home;
    if (typed.startsWith(QLatin1String("~/"))) return home + typed.mid(1);
    return typed;
}

bool IsDriveRoot(const QString& folder) {
    return folder.size() < 4;
}

bool IsStorableSaveFolder(const QString& folder) {
    return folder.startsWith(QLatin1Char('/')) && LocationReadsBack(folder);
}

std::optional<int> DialogTopBelowMainWindow(const QRect& dialog, const QRect& mainWindow) {
    const int mainBottom = mainWindow.y() + mainWindow.height();
    const bool topInMainHeight = mainWindow.y() < dialog.y() && dialog.y() <= mainBottom;
    const bool leftOfMiddle = dialog.x() < mainWindow.x() + mainWindow.width() / 2;
    if (topInMainHeight && leftOfMiddle) return mainBottom;
    return std::nullopt;
}

}  // namespace settings
