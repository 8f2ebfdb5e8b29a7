#include "playback/Downloader.h"

#include "core/Config.h"

#include <QCoreApplication>
#include <QHash>
#include <QProcess>

namespace downloader {

namespace {

// Fennix's exit codes (fennix::ExitCode in tools/downloader/DownloadSteps.h).
constexpr int kExitWhole = 0;
constexpr int kExitLengthUnknown = 3;

struct Started {
    QString lastTarget;
    quint64 count = 0;               // downloaders started
    QHash<QString, quint64> newest;  // the number of the newest downloader of each target
    QHash<QString, Ending> endings;  // how the newest one of a target ended
};

Started& Downloads() {
    static Started started;
    return started;
}

Ending EndingFromExit(int code, QProcess::ExitStatus status) {
    if (status != QProcess::NormalExit) return Ending::None;  // killed: ended by us
    if (code == kExitWhole) return Ending::Whole;
    if (code == kExitLengthUnknown) return Ending::LengthUnknown;
    return Ending::Failed;
}

}  // namespace

QString ProgramPath() {
    const QString overridden = qEnvironmentVariable("VELMORA_DOWNLOADER");
    if (!overridden.isEmpty()) return overridden;
    return ProgramFolder() + QLatin1Char('/') + DownloaderName();
}

bool Start(const QString& link, const QString& target) {
    Started& downloads = Downloads();
    const quint64 number = ++downloads.count;
    downloads.lastTarget = target;
    downloads.newest.insert(target, number);
    downloads.endings.remove(target);
    // Kept as our child (not detached) only to learn how it ended.
    auto* process = new QProcess(QCoreApplication::instance());
    process->setProgram(ProgramPath());
    process->setArguments({link, target});
    process->setStandardInputFile(QProcess::nullDevice());
    process->setStandardOutputFile(QProcess::nullDevice());
    process->setStandardErrorFile(QProcess::nullDevice());
    QObject::connect(process, &QProcess::finished, process, [process, target, number](int code, QProcess::ExitStatus status) {
        // Only the newest downloader of a target speaks for it: the end of a
        // retry's predecessor, reported late, says nothing about the file now.
        if (Downloads().newest.value(target) == number)
            Downloads().endings.insert(target, EndingFromExit(code, status));
        process->deleteLater();
    });
    process->start();
    if (!process->waitForStarted(5000)) {
        process->deleteLater();
        return false;
    }
    return true;
}

QString LastTarget() {
    return Downloads().lastTarget;
}

Ending EndingOf(const QString& target) {
    return Downloads().endings.value(target, Ending::None);
}

bool Ended(const QString& target) {
    const Ending ending = EndingOf(target);
    return ending == Ending::Whole || ending == Ending::LengthUnknown;
}

bool FinishedWell(const QString& target) {
    return EndingOf(target) == Ending::Whole;
}

}  // namespace downloader
