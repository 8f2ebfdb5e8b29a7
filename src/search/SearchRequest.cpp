#include "search/SearchRequest.h"

#include "search/modURLEncode.h"

namespace searchrequest {

QString SearchAddress(const QString& baseUrl, const QString& member, const QString& text, bool titleSearch,
                      bool prefixMatch) {
    // Every key, the first included, follows an "&"; the names are the service's own.
    return baseUrl + member + QStringLiteral("/search_result.php?") + QStringLiteral("&keybord_name=") +
           URLEncode(text) + QStringLiteral("&more_search_flg=m") +
           (titleSearch ? QStringLiteral("&ken_c=1") : QStringLiteral("&ken_c=2")) +
           (prefixMatch ? QStringLiteral("&keybord_flg=b") : QStringLiteral("&keybord_flg=k")) +
           QStringLiteral("&year=-");
}

QString FurtherPageAddress(const QString& baseUrl, const QString& member, int start) {
    return baseUrl + member + QStringLiteral("/search_result.php?start=") + QString::number(start);
}

QString SingerPageAddress(const QString& baseUrl, const QString& member, const QString& link) {
    return baseUrl + member + QLatin1Char('/') + link;
}

}  // namespace searchrequest
