#include "playback/StreamingPage.h"

namespace streamingpage {

QString DownloadLink(const QString& page, const QString& prefix) {
    if (prefix.isEmpty()) return {};
    const qsizetype start = page.indexOf(prefix);
    if (start < 0) return {};
    // A page cut short before the closing quote holds no usable address.
    const qsizetype end = page.indexOf(QLatin1Char('"'), start + prefix.size());
    if (end < 0) return {};
    return page.mid(start, end - start);
}

}  // namespace streamingpage
