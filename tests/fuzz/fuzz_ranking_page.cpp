// The ranking reader on any page: never crashes, keeps at most its pool of
// plain-variant song links, and the draw over that pool always names a filled
// entry (or entry 1 when the pool is empty).
#include "FuzzCheck.h"
#include "platform/Cp932.h"
#include "playback/Ranking.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QString page = platform::FromCp932(QByteArrayView(data, static_cast<qsizetype>(size)));
    const QStringList pool = ranking::PoolFromPage(page);
    FUZZ_CHECK(pool.size() <= ranking::kPoolSize);
    for (const QString& link : pool) {
        FUZZ_CHECK(link.size() <= page.size());
        FUZZ_CHECK(link.contains(QStringLiteral("type=B0000")));
        FUZZ_CHECK(!link.contains(QLatin1Char('>')));
    }

    // As random play keeps it: entry 0 unused, the pool from entry 1.
    QVector<QString> list(ranking::kPoolSize + 1);
    for (int i = 0; i < pool.size(); ++i) list[i + 1] = pool[i];
    const int n = ranking::PoolSize(list);
    FUZZ_CHECK(n >= 0 && n <= ranking::kDrawFrom && n <= pool.size());
    for (double r : {0.0, 0.5, 0.999999999999, 1.0}) {
        const int drawn = ranking::DrawIndex(n, r);
        FUZZ_CHECK(drawn >= 1 && drawn <= std::max(n, 1));
        if (n > 0) FUZZ_CHECK(!list[drawn].isEmpty());
    }
    return 0;
}
