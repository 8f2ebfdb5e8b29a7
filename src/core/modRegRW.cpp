#include "core/modRegRW.h"

#include "core/Config.h"
#include "platform/Cp932.h"
#include "platform/RegistryHive.h"

#include <QFile>
#include <QFileInfo>

namespace modRegRW {
namespace {

// A hive of a few entries; a bigger file is not one the build wrote.
constexpr qint64 kMaxHiveBytes = 4 * 1024 * 1024;
constexpr qsizetype kValueBufferBytes = 1024;

QString hivePath() {
    const QString overridden = qEnvironmentVariable("VELMORA_REGISTRY_FILE");
    if (!overridden.isEmpty()) return overridden;
    return ProgramFolder() + QStringLiteral("/registry.reg");
}

}  // namespace

QString RegReadString(std::uint32_t root, const QString& subkey, const QString& valueName) {
    const QString rootName = platform::RegistryRootName(root);
    if (rootName.isEmpty()) return {};
    const QString path = hivePath();
    // Only a regular file: a pipe in its place would block the start-up.
    if (!QFileInfo(path).isFile()) return {};
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || file.size() > kMaxHiveBytes) return {};
    const QByteArray bytes = file.read(kMaxHiveBytes);
    const QString keyPath = subkey.isEmpty() ? rootName : rootName + QLatin1Char('\\') + subkey;
    const auto value = platform::HiveStringValue(platform::DecodeHiveText(bytes), keyPath, valueName);
    if (!value) return {};
    // The program reads through the ANSI code page: the text comes back as its
    // CP932 form, and one that does not fit the buffer with its NUL is not read.
    const QByteArray ansi = platform::ToCp932(*value);
    if (ansi.size() >= kValueBufferBytes) return {};
    return platform::FromCp932(ansi);
}

}  // namespace modRegRW
