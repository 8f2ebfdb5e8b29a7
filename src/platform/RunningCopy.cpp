#include "platform/RunningCopy.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace platform {
namespace {

// A later copy waits this long at most for the running one to take its call.
constexpr int kAskTimeoutMs = 3000;

// A short name in the temporary folder: a socket path inside the data folder
// could pass the system's limit of about 100 bytes.
QString ServerName(const QString& folder) {
    const QByteArray digest =
        QCryptographicHash::hash(QFile::encodeName(folder), QCryptographicHash::Sha1).toHex().left(20);
    return QStringLiteral("Velmora_player-") + QString::fromLatin1(digest);
}

}  // namespace

RunningCopy::RunningCopy(const QString& folder, QObject* parent) : QObject(parent) {
    QDir().mkpath(folder);
    const QString canonical = QFileInfo(folder).canonicalFilePath();
    m_serverName = ServerName(canonical.isEmpty() ? folder : canonical);
    // Close-on-exec: a downloader started from here must not hold the lock
    // on after the program has ended.
    const QByteArray lockPath = QFile::encodeName(folder + QStringLiteral("/running.lock"));
    m_lockFd = ::open(lockPath.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (m_lockFd < 0) return;
    int locked;
    do {
        locked = ::flock(m_lockFd, LOCK_EX | LOCK_NB);
    } while (locked != 0 && errno == EINTR);
    if (locked != 0) {
        m_anotherRuns = errno == EWOULDBLOCK;
        ::close(m_lockFd);
        m_lockFd = -1;
        return;
    }
    // The lock is ours, so a meeting point left by a copy that crashed is no
    // one's any more.
    QLocalServer::removeServer(m_serverName);
    m_server = new QLocalServer(this);
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    connect(m_server, &QLocalServer::newConnection, this, &RunningCopy::takeAskers);
    m_server->listen(m_serverName);
}

RunningCopy::~RunningCopy() {
    if (m_server) m_server->close();
    if (m_lockFd >= 0) ::close(m_lockFd);
}

// The call itself is the request: nothing is sent on it.
bool RunningCopy::AskToComeToFront() const {
    QLocalSocket socket;
    socket.connectToServer(m_serverName);
    const bool reached = socket.waitForConnected(kAskTimeoutMs);
    socket.abort();
    return reached;
}

void RunningCopy::takeAskers() {
    bool asked = false;
    while (QLocalSocket* socket = m_server->nextPendingConnection()) {
        asked = true;
        socket->abort();
        socket->deleteLater();
    }
    if (asked) emit ComeToFrontAsked();
}

}  // namespace platform
