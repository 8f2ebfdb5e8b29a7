#include "support/TestEnv.h"

#include "platform/Inet.h"

#include <QCoreApplication>
#include <QNetworkCookie>
#include <QNetworkCookieJar>
#include <QUrl>
#include <QDir>

TestEnv::TestEnv() {
    QDir(m_dir.path()).mkpath(QStringLiteral("home"));
    QDir(m_dir.path()).mkpath(QStringLiteral("data"));
    qputenv("HOME", home().toLocal8Bit());
    qputenv("XDG_DATA_HOME", dataHome().toLocal8Bit());
    if (qEnvironmentVariableIsEmpty("VELMORA_MPV_OPTIONS")) qputenv("VELMORA_MPV_OPTIONS", "ao=null");
}

QString TestEnv::root() const { return m_dir.path(); }
QString TestEnv::home() const { return m_dir.path() + QStringLiteral("/home"); }
QString TestEnv::dataHome() const { return m_dir.path() + QStringLiteral("/data"); }
QString TestEnv::appDataFolder() const { return dataHome() + QStringLiteral("/Velmora_player"); }
QString TestEnv::settingsFile() const { return appDataFolder() + QStringLiteral("/setting.ini"); }

void ClearCookieJar() {
    QNetworkCookieJar* jar = platform::Inet::SharedCookieJar();
    for (const QNetworkCookie& c : jar->cookiesForUrl(QUrl(QStringLiteral("http://127.0.0.1/")))) jar->deleteCookie(c);
}

QString BuiltProgram(const QString& name) {
    return QCoreApplication::applicationDirPath() + QLatin1Char('/') + name;
}
