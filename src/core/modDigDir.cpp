#include "core/modDigDir.h"

#include <QFile>

#include <sys/stat.h>

namespace modDigDir {
namespace {

// A folder or a file of that name. An existence test that fails for another
// reason (no right to look) counts as "missing": the creation that follows
// then fails too, so the caller never hears True for a folder it cannot use.
bool exists(const QString& path) {
    struct stat info {};
    return ::stat(QFile::encodeName(path).constData(), &info) == 0;
}

bool makeFolder(const QString& path) {
    return ::mkdir(QFile::encodeName(path).constData(), 0777) == 0;
}

}  // namespace

bool DigDir(const QString& path) {
    if (path.isEmpty()) return false;
    // A trailing "/" would make the test fail for a file of that name.
    QString bare = path;
    while (bare.size() > 1 && bare.endsWith(QLatin1Char('/'))) bare.chop(1);
    if (exists(bare)) return true;
    if (makeFolder(bare)) return true;

    // Create every missing folder from the left; a failed step is remembered
    // and the walk goes on, as the folders made before it stay anyway.
    QString full = path;
    if (!full.endsWith(QLatin1Char('/'))) full += QLatin1Char('/');
    bool failed = false;
    for (qsizetype slash = full.indexOf(QLatin1Char('/')); slash >= 0;
         slash = full.indexOf(QLatin1Char('/'), slash + 1)) {
        const QString prefix = full.first(slash + 1);
        if (!exists(prefix) && !makeFolder(prefix)) failed = true;
    }
    return !failed;
}

}  // namespace modDigDir
