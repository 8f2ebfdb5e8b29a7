#pragma once
// Random play's pool from the service's ranking page, and the draw from it.
#include <QString>
#include <QStringList>
#include <QVector>

namespace ranking {

inline constexpr int kScanRoom = 1000;  // song links read from one page
inline constexpr int kPoolSize = 120;   // links kept in the pool
inline constexpr int kDrawFrom = 100;   // the draw considers the first this many

// The pool from a ranking page, in page order: every link that starts at
// "streaming.php?code=" and runs up to the character before the next ">"
// (the attribute's closing quote), with every "amp;" removed; of the first
// kScanRoom links those of the plain variant ("type=B0000"), at most
// kPoolSize. Empty when the page holds no "type=B0000" at all. A link that no
// ">" closes ends the scan.
QStringList PoolFromPage(const QString& page);

// The entries from index 1 upward that are not empty, counted up to the first
// empty one and at most kDrawFrom.
int PoolSize(const QVector<QString>& pool);

// The drawn index for a pool of n and a uniform r in [0, 1): the integer part
// of n x r, plus 1; so 1..n equally likely, and 1 for an empty pool.
int DrawIndex(int n, double r);

}  // namespace ranking
