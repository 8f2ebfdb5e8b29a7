#include "core/modIniEdit.h"

#include "core/modAppDataPath.h"
#include "platform/ProfileFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace modIniEdit {
namespace {

// A settings file is a few hundred bytes; anything beyond this is not one we
// wrote, so it is read only this far and never rewritten (a rewrite would cut it).
constexpr qsizetype kMaxFileBytes = 16 * 1024 * 1024;

QString settingsPath() {
    return AppDataFolder() + QStringLiteral("/setting.ini");
}

struct Loaded {
    enum class State { Missing, Present, Unusable } state = State::Unusable;
    QByteArray bytes;
    bool cut = false;      // longer than kMaxFileBytes; `bytes` holds the start
    mode_t mode = 0644;
};

// The file's bytes. Only a regular file counts: a folder, a pipe or a device
// in its place is unusable (a pipe must not block the program either).
Loaded load(const QString& path) {
    Loaded result;
    const QByteArray name = QFile::encodeName(path);
    const int fd = ::open(name.constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        if (errno == ENOENT) result.state = Loaded::State::Missing;
        return result;
    }
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        return result;
    }
    result.mode = info.st_mode & 07777;
    const qsizetype expected = info.st_size > kMaxFileBytes ? kMaxFileBytes + 1 : qsizetype(info.st_size);
    result.bytes.resize(expected);
    qsizetype filled = 0;
    bool failed = false;
    // The size may change under us; read until the end or one byte past the limit.
    for (;;) {
        if (filled == result.bytes.size()) {
            if (filled > kMaxFileBytes) break;
            result.bytes.resize(std::min<qsizetype>(filled + 4096, kMaxFileBytes + 1));
        }
        const ssize_t got = ::read(fd, result.bytes.data() + filled, size_t(result.bytes.size() - filled));
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) {
            failed = true;
            break;
        }
        if (got == 0) break;
        filled += got;
    }
    ::close(fd);
    if (failed) return result;
    result.bytes.truncate(filled);
    if (filled > kMaxFileBytes) {
        result.bytes.truncate(kMaxFileBytes);
        result.cut = true;
    }
    result.state = Loaded::State::Present;
    return result;
}

bool writeAll(int fd, const QByteArray& bytes) {
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t put = ::write(fd, bytes.constData() + done, size_t(bytes.size() - done));
        if (put < 0 && errno == EINTR) continue;
        if (put <= 0) return false;
        done += put;
    }
    return true;
}

// Writes a temporary file beside `path`, brings it to the disk and renames it
// over `path`: whatever happens, `path` holds the old or the new contents.
bool replaceAtomically(const QString& path, const QByteArray& bytes, mode_t mode) {
    const QByteArray target = QFile::encodeName(path);
    QByteArray temp = target + ".XXXXXX";
    const int fd = ::mkostemp(temp.data(), O_CLOEXEC);
    if (fd < 0) return false;
    bool ok = writeAll(fd, bytes);
    ::fchmod(fd, mode);
    ok = ok && ::fsync(fd) == 0;
    ok = ::close(fd) == 0 && ok;
    if (!ok || ::rename(temp.constData(), target.constData()) != 0) {
        ::unlink(temp.constData());
        return false;
    }
    // The rename is an entry of the folder: sync that too.
    const QByteArray folder = QFile::encodeName(QFileInfo(path).absolutePath());
    const int dirFd = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd >= 0) {
        ::fsync(dirFd);
        ::close(dirFd);
    }
    return true;
}

}  // namespace

QString ReadIni(const QString& section, const QString& key) {
    const Loaded file = load(settingsPath());
    if (file.state != Loaded::State::Present) return {};
    return platform::profile::ReadString(file.bytes, section, key);
}

bool WriteIni(const QString& section, const QString& key, const QString& value) {
    QDir().mkpath(AppDataFolder());
    QString path = settingsPath();
    // A settings file that is a link stays one: the file it points at is replaced.
    if (const QFileInfo link(path); link.isSymLink() && !link.canonicalFilePath().isEmpty()) {
        path = link.canonicalFilePath();
    }
    const Loaded file = load(path);
    // A file that cannot be read (or only in part) is not replaced by one that
    // would hold nothing but this key; a write-protected one stays as it is.
    if (file.state == Loaded::State::Unusable || file.cut) return false;
    if (file.state == Loaded::State::Present && ::access(QFile::encodeName(path).constData(), W_OK) != 0) return false;
    const auto bytes = platform::profile::WriteString(file.bytes, section, key, value);
    if (!bytes) return false;
    if (file.state == Loaded::State::Present && *bytes == file.bytes) return true;  // already stored
    return replaceAtomically(path, *bytes, file.mode);
}

}  // namespace modIniEdit
