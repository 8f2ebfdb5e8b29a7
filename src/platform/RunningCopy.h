#pragma once
// One running copy of the program per data folder. The first copy holds a
// lock on a file in the folder for as long as it runs (the system lets go of
// it when the process ends, a crash included, so nothing stale is ever left
// to clear) and listens for later copies, which ask it to come to the front.
// The meeting point is named from the folder: copies with other data folders
// (test runs with their own) never meet.
#include <QObject>
#include <QString>

class QLocalServer;

namespace platform {

class RunningCopy : public QObject {
    Q_OBJECT
public:
    // Takes the lock in `folder` (made when missing) and, when it got it,
    // listens for later copies.
    explicit RunningCopy(const QString& folder, QObject* parent = nullptr);
    ~RunningCopy() override;

    // True when another copy holds the lock. A folder where no lock can be
    // taken at all protects nothing: the copy runs as if it were the first.
    bool AnotherCopyRuns() const { return m_anotherRuns; }

    // From a later copy: asks the copy that runs to bring its window to the
    // front. False when it could not be reached.
    bool AskToComeToFront() const;

signals:
    // A later copy has asked this one to come to the front.
    void ComeToFrontAsked();

private:
    void takeAskers();

    QString m_serverName;
    int m_lockFd = -1;
    bool m_anotherRuns = false;
    QLocalServer* m_server = nullptr;
};

}  // namespace platform
