#include "core/Config.h"

#include <QCoreApplication>
#include <QUrl>

namespace {
QString fromEnv(const char* name, const QString& fallback) {
    const QString value = qEnvironmentVariable(name);
    return value.isEmpty() ? fallback : value;
}
}  // namespace

QString ServiceBaseUrl() {
    QString url = fromEnv("VELMORA_SERVICE_URL", QStringLiteral("http://127.0.0.1:%1/").arg(kDemoServicePort));
    if (!url.endsWith(QLatin1Char('/'))) url += QLatin1Char('/');
    return url;
}

QString ServiceHost() {
    const QUrl url(ServiceBaseUrl());
    return url.port() > 0 ? url.host() + QLatin1Char(':') + QString::number(url.port()) : url.host();
}

QString DownloadLinkPrefix() {
    return fromEnv("VELMORA_DOWNLOAD_PREFIX", QStringLiteral("http://localhost"));
}

QString HelpPageUrl() {
    return fromEnv("VELMORA_HELP_URL",
                   QUrl::fromLocalFile(ProgramFolder() + QStringLiteral("/Velmora_player_help.html")).toString());
}

QString ProgramFolder() {
    return QCoreApplication::applicationDirPath();
}

QString DownloaderName() {
    return QStringLiteral("Fennix");
}

QString DownloaderProcessTitle() {
    return DownloaderName() + QStringLiteral(".exe");
}
