#include "platform/ProcessTable.h"

#include <QDir>
#include <QFile>

#include <charconv>
#include <climits>
#include <unistd.h>

namespace platform {
namespace {

constexpr quint64 kKernelThreadFlag = 0x00200000;  // PF_KTHREAD

template <typename Number>
std::optional<Number> number(QByteArrayView text) {
    Number value{};
    const char* begin = text.data();
    const char* end = begin + text.size();
    const auto [ptr, ec] = std::from_chars(begin, end, value);
    if (ec != std::errc() || ptr != end || text.isEmpty()) return std::nullopt;
    return value;
}

// A small /proc file; they report no size, so read until the end.
QByteArray readSmall(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return {};
    return file.read(64 * 1024);
}

QByteArray readLink(const QString& path) {
    const QByteArray name = QFile::encodeName(path);
    QByteArray target(PATH_MAX, Qt::Uninitialized);
    const ssize_t size = ::readlink(name.constData(), target.data(), size_t(target.size()));
    if (size <= 0) return {};
    target.truncate(size);
    return target;
}

}  // namespace

std::optional<ProcStat> ParseProcStat(QByteArrayView stat) {
    const qsizetype close = stat.lastIndexOf(')');
    if (close < 0) return std::nullopt;
    // Fields from the third on (state), separated by single blanks.
    QList<QByteArrayView> fields;
    QByteArrayView rest = stat.sliced(close + 1);
    while (!rest.isEmpty()) {
        while (!rest.isEmpty() && (rest.front() == ' ' || rest.front() == '\n')) rest = rest.sliced(1);
        qsizetype end = 0;
        while (end < rest.size() && rest[end] != ' ' && rest[end] != '\n') ++end;
        if (end > 0) fields.append(rest.first(end));
        rest = rest.sliced(end);
        if (fields.size() >= 20) break;
    }
    if (fields.size() < 20 || fields[0].size() != 1) return std::nullopt;
    const auto flags = number<quint64>(fields[6]);       // field 9
    const auto startTime = number<quint64>(fields[19]);  // field 22
    if (!flags || !startTime) return std::nullopt;
    return ProcStat{fields[0].front(), *flags, *startTime};
}

std::optional<uint> ParseRealUid(QByteArrayView status) {
    qsizetype pos = 0;
    while (pos < status.size()) {
        qsizetype end = status.indexOf('\n', pos);
        if (end < 0) end = status.size();
        QByteArrayView line = status.sliced(pos, end - pos);
        pos = end + 1;
        if (!line.startsWith("Uid:")) continue;
        line = line.sliced(4);
        while (!line.isEmpty() && (line.front() == '\t' || line.front() == ' ')) line = line.sliced(1);
        qsizetype digits = 0;
        while (digits < line.size() && line[digits] >= '0' && line[digits] <= '9') ++digits;
        return number<uint>(line.first(digits));
    }
    return std::nullopt;
}

QString ExecutableNameFromLink(QByteArrayView target) {
    if (target.endsWith(" (deleted)")) target.chop(10);
    const qsizetype slash = target.lastIndexOf('/');
    return QFile::decodeName(target.sliced(slash + 1).toByteArray());
}

QList<ProcessInfo> ListProcesses(const QString& procRoot, std::optional<uint> onlyUid) {
    QList<ProcessInfo> processes;
    const QStringList entries = QDir(procRoot).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString& entry : entries) {
        bool isPid = false;
        const qint64 pid = entry.toLongLong(&isPid);
        if (!isPid || pid <= 0) continue;
        const QString folder = procRoot + QLatin1Char('/') + entry;
        // Any of these reads fails when the process ends meanwhile: skip it.
        const auto uid = ParseRealUid(readSmall(folder + QStringLiteral("/status")));
        if (!uid || (onlyUid && *uid != *onlyUid)) continue;
        const auto stat = ParseProcStat(readSmall(folder + QStringLiteral("/stat")));
        if (!stat || stat->state == 'Z' || stat->state == 'X' || (stat->flags & kKernelThreadFlag)) continue;
        QString name;
        if (const QByteArray target = readLink(folder + QStringLiteral("/exe")); !target.isEmpty()) {
            name = ExecutableNameFromLink(target);
        } else {
            name = QFile::decodeName(readSmall(folder + QStringLiteral("/comm")).trimmed());
        }
        if (name.isEmpty()) continue;
        processes.append(ProcessInfo{pid, *uid, stat->startTime, name});
    }
    return processes;
}

qint64 OldestMatchingProcess(const QList<ProcessInfo>& processes, const QString& needle, uint uid, qint64 selfPid) {
    if (needle.isEmpty()) return 0;
    const ProcessInfo* oldest = nullptr;
    for (const ProcessInfo& process : processes) {
        if (process.pid == selfPid || process.realUid != uid) continue;
        if (!process.executableName.contains(needle, Qt::CaseInsensitive)) continue;
        if (!oldest || process.startTime < oldest->startTime ||
            (process.startTime == oldest->startTime && process.pid < oldest->pid)) {
            oldest = &process;
        }
    }
    return oldest ? oldest->pid : 0;
}

}  // namespace platform
