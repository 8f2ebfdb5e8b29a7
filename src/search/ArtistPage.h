#pragma once
// The singer list of a search by singer, as a function from page text to links.
#include <QStringList>
#include <QStringView>

namespace artistpage {

constexpr int kMaxSingers = 10000;

// The links of the singer table (from the first "アーティスト名</td>" to the
// next "</table>"), in page order, as the page holds them, at most kMaxSingers.
// A tag with fewer than two double quotes gives an empty link. Empty when the
// page has no singer table.
QStringList SingerLinks(QStringView page);

}  // namespace artistpage
