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

namespace {

bool AllOf(QStringView text, bool (*test)(QChar)) {
    for (QChar c : text)
        if (!test(c)) return false;
    return true;
}

bool IsDigit(QChar c) {
    return c >= QLatin1Char('0') && c <= QLatin1Char('9');
}

bool IsLowerHexDigit(QChar c) {
    return IsDigit(c) || (c >= QLatin1Char('a') && c <= QLatin1Char('f'));
}

bool IsSongDownloadName(const QString& fileName) {
    return fileName.startsWith(QLatin1String("code=")) && fileName.endsWith(QLatin1String(".wmv"));
}

}  // namespace

bool IsOwnDownloadName(const QString& fileName) {
    if (IsSongDownloadName(fileName)) return true;
    if (!fileName.startsWith(QLatin1String("outD")) || !fileName.endsWith(QLatin1String(".wmv"))) return false;
    const QStringView number = QStringView(fileName).mid(4, fileName.size() - 8);
    return !number.isEmpty() && AllOf(number, IsDigit);
}

bool IsOwnCachedSongName(const QString& fileName) {
    // The cache keeps a download under its name up to the first "_" (the
    // running number's), and no code or variant holds a "_" of its own.
    if (!IsSongDownloadName(fileName) || fileName.contains(QLatin1Char('_'))) return false;
    if (fileName.indexOf(QLatin1String("type="), 5) >= 0) return true;
    // An overlong name is cut and ends in "~" and 16 hex digits of a digest.
    constexpr qsizetype kDigest = 16;
    const qsizetype tilde = fileName.size() - 4 - kDigest - 1;
    return tilde >= 5 && fileName[tilde] == QLatin1Char('~') &&
           AllOf(QStringView(fileName).mid(tilde + 1, kDigest), IsLowerHexDigit);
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
