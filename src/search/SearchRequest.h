#pragma once
// Addresses of the catalogue search: the first result page and the further
// pages, from the values they are made of.
#include <QString>

namespace searchrequest {

// base + member + "/search_result.php?&keybord_name=" + URLEncode(text) +
// "&more_search_flg=m" + "&ken_c=1|2" + "&keybord_flg=b|k" + "&year=-".
QString SearchAddress(const QString& baseUrl, const QString& member, const QString& text, bool titleSearch,
                      bool prefixMatch);
// base + member + "/search_result.php?start=" + start: the service continues
// the session's last search.
QString FurtherPageAddress(const QString& baseUrl, const QString& member, int start);
// base + member + "/" + link, the link as the singer table holds it.
QString SingerPageAddress(const QString& baseUrl, const QString& member, const QString& link);

}  // namespace searchrequest
