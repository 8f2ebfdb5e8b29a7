// The browser engine's cookie database, damaged in any way: never crashes, and
// every cookie read has a host, a name, a path from the root and a future expiry.
#include "FuzzCheck.h"
#include "platform/BrowserCookieFile.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QDateTime now = QDateTime(QDate(2026, 12, 17), QTime(12, 0), Qt::UTC);
    const auto cookies = platform::ReadStoredCookies(
        QByteArrayView(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size)), now);
    for (const QNetworkCookie& cookie : cookies) {
        FUZZ_CHECK(!cookie.name().isEmpty());
        FUZZ_CHECK(!cookie.domain().isEmpty());
        FUZZ_CHECK(cookie.path().startsWith(QLatin1Char('/')));
        FUZZ_CHECK(cookie.expirationDate() > now);
    }
    return 0;
}
