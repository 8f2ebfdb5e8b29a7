#pragma once
// Every test runs in a home and data folder of its own, so nothing touches the
// real home; and modal dialogs shown by the code under test can be answered.
#include <QString>
#include <QTemporaryDir>
#include <functional>

class QWidget;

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

// Runs `answer` on the next modal widget (dialog or message box) that opens
// within `timeoutMs`; the answer usually clicks a button or closes it.
void AnswerNextModal(std::function<void(QWidget*)> answer, int timeoutMs = 20000);

// Path of a program built beside the tests (the downloader, the demo service).
QString BuiltProgram(const QString& name);
