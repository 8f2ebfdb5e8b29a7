#include "core/Folders.h"

#include "core/modAppDataPath.h"
#include "core/Shared.h"
#include "core/modIniEdit.h"

#include <QDir>

QString DefaultSaveFolder() {
    return QDir::homePath() + QStringLiteral("/Velmora_player/video");
}

QString BrowserStorageFolder() {
    return AppDataFolder() + QStringLiteral("/browser");
}

QString SaveFolderFromSetting(const QString& storedLocation) {
    if (storedLocation.isEmpty()) return DefaultSaveFolder();
    if (storedLocation.endsWith(QLatin1Char('/')) && storedLocation.size() > 1) return storedLocation.chopped(1);
    return storedLocation;
}

bool IsOwnDownloadName(const QString& fileName) {
    if (fileName.startsWith(QLatin1String("code=")) && fileName.endsWith(QLatin1String(".wmv"))) return true;
    if (!fileName.startsWith(QLatin1String("outD")) || !fileName.endsWith(QLatin1String(".wmv"))) return false;
    const QString number = fileName.mid(4, fileName.size() - 8);
    if (number.isEmpty()) return false;
    for (QChar c : number)
        if (c < QLatin1Char('0') || c > QLatin1Char('9')) return false;
    return true;
}

int BufferFromSetting(const QString& storedBuffer) {
    bool ok = false;
    const int value = storedBuffer.trimmed().toInt(&ok);
    return ok && value >= 1 && value <= 32767 ? value : 1;
}

QString CacheFolder() {
    return SaveFolder + QStringLiteral("/complete");
}

bool CacheSwitchedOn() {
    return ReadIni(QStringLiteral("Download"), QStringLiteral("UseCache")) == QLatin1String("1");
}
