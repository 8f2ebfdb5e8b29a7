#include "playback/Ranking.h"

#include <algorithm>
#include <cmath>

namespace ranking {

QStringList PoolFromPage(const QString& page) {
    static const QString kPlain = QStringLiteral("type=B0000");
    static const QString kLinkStart = QStringLiteral("streaming.php?code=");
    QStringList pool;
    if (!page.contains(kPlain)) return pool;

    qsizetype from = 0;
    for (int scanned = 0; scanned < kScanRoom && pool.size() < kPoolSize; ++scanned) {
        const qsizetype start = page.indexOf(kLinkStart, from);
        if (start < 0) break;
        const qsizetype close = page.indexOf(QLatin1Char('>'), start);
        if (close < 0) break;
        // Up to the character before ">": the attribute's closing quote stays out.
        QString link = page.mid(start, std::max<qsizetype>(close - 1 - start, 0));
        link.remove(QStringLiteral("amp;"));
        if (link.contains(kPlain)) pool.append(link);
        from = close + 1;
    }
    return pool;
}

int PoolSize(const QVector<QString>& pool) {
    int n = 0;
    while (n < kDrawFrom && n + 1 < pool.size() && !pool[n + 1].isEmpty()) ++n;
    return n;
}

int DrawIndex(int n, double r) {
    if (n <= 0) return 1;
    r = std::clamp(r, 0.0, 1.0);
    // n x r stays below n for every r below 1; held there also for r = 1.
    const int drawn = static_cast<int>(std::floor(n * r));
    return std::min(drawn, n - 1) + 1;
}

}  // namespace ranking
