#include "playback/Downloader.h"

#include "core/Config.h"

#include <QCoreApplication>
#include <QProcess>
#include <QSet>

namespace downloader {

namespace {

QSet<QString>& FinishedTargets() {
    static QSet<QString> targets;
    return targets;
}

}  // namespace

QString ProgramPath() {
    const QString overridden = qEnvironmentVariable("VELMORA_DOWNLOADER");
    if (!overridden.isEmpty()) return overridden;
    return ProgramFolder() + QLatin1Char('/') + DownloaderName();
}

bool Start(const QString& link, const QString& target) {
    FinishedTargets().remove(target);
    // Kept as our child (not detached) only to learn how it ended.
    auto* process = new QProcess(QCoreApplication::instance());
    process->setProgram(ProgramPath());
    process->setArguments({link, target});
    process->setStandardInputFile(QProcess::nullDevice());
    process->setStandardOutputFile(QProcess::nullDevice());
    process->setStandardErrorFile(QProcess::nullDevice());
    QObject::connect(process, &QProcess::finished, process, [process, target](int code, QProcess::ExitStatus status) {
        if (status == QProcess::NormalExit && code == 0) FinishedTargets().insert(target);
        process->deleteLater();
    });
    process->start();
    if (!process->waitForStarted(5000)) {
        process->deleteLater();
        return false;
    }
    return true;
}

bool FinishedWell(const QString& target) {
    return FinishedTargets().contains(target);
}

}  // namespace downloader
