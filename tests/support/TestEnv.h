#pragma once
// Every test runs in a home and data folder of its own, so nothing touches the
// real home.
#include <QString>
#include <QTemporaryDir>

class TestEnv {
public:
    TestEnv();                     // sets HOME and XDG_DATA_HOME to fresh folders
    QString root() const;          // the temporary root
    QString home() const;          // $HOME
    QString dataHome() const;      // $XDG_DATA_HOME
    QString appDataFolder() const; // $XDG_DATA_HOME/Velmora_player
    QString settingsFile() const;  // appDataFolder()/setting.ini

private:
    QTemporaryDir m_dir;
};

// Forgets every cookie the program's page fetches would send to this
// machine's services (a login of an earlier case among them).
void ClearCookieJar();

// Path of a program built beside the tests (the downloader, the demo service).
QString BuiltProgram(const QString& name);
