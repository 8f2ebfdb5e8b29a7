#include "platform/Shell.h"

#include <QDesktopServices>
#include <QFileInfo>
#include <QUrl>

namespace platform {

void ShellOpen(const QString& addressOrPath) {
    if (addressOrPath.isEmpty()) return;
    // A web address or a file URL goes as it is; anything else is a path of
    // this machine. A scheme of one letter would be a Windows drive, not a URL.
    const QUrl url(addressOrPath);
    if (!addressOrPath.startsWith(QLatin1Char('/')) && url.isValid() && url.scheme().size() > 1) {
        QDesktopServices::openUrl(url);
        return;
    }
    QDesktopServices::openUrl(QUrl::fromLocalFile(QFileInfo(addressOrPath).absoluteFilePath()));
}

}  // namespace platform
