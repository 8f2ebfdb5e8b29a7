#include "playback/Downloader.h"

#include "core/Config.h"

#include <QProcess>

namespace Downloader {

QString ProgramPath() {
    const QString overridden = qEnvironmentVariable("VELMORA_DOWNLOADER");
    if (!overridden.isEmpty()) return overridden;
    return ProgramFolder() + QStringLiteral("/Fennix");
}

bool Start(const QString& link, const QString& target) {
    QProcess process;
    process.setProgram(ProgramPath());
    process.setArguments({link, target});
    process.setStandardInputFile(QProcess::nullDevice());
    process.setStandardOutputFile(QProcess::nullDevice());
    process.setStandardErrorFile(QProcess::nullDevice());
    return process.startDetached();
}

}  // namespace Downloader
