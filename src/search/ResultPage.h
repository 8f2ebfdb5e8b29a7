#pragma once
// Reading one page of search results, as a function from the page text to the
// lines it gives. The window code appends the lines, stores the links and
// follows the pager.
#include <QString>
#include <QStringView>
#include <QVector>

namespace resultpage {

// The result list's only line when a search finds nothing.
inline constexpr QStringView kNoHitLine = u"見つかりませんでした";

// Rows numbered above this (counted across all pages of one reading) add no line.
constexpr int kMaxRow = 75000;
// At most this many links of one row are looked at.
constexpr int kMaxLinksPerRow = 12;
// Further pages: "?start=31" up to "?start=60001".
constexpr int kFirstFurtherStart = 31;
constexpr int kLastFurtherStart = 60001;
constexpr int kHitsPerPage = 30;

// One line of the result list and the raw streaming link behind it
// ("streaming.php?code=..&amp;type=B0000", ampersands as the page writes them).
struct SearchHit {
    QString line;
    QString link;
};
}  // namespace resultpage
Q_DECLARE_TYPEINFO(resultpage::SearchHit, Q_RELOCATABLE_TYPE);
namespace resultpage {

struct PageRead {
    bool banner = false;        // "</b>件がヒットしました" was present
    QVector<SearchHit> hits;    // in list order
    int nextRow = 0;            // row number for the next page of the same reading
};

// The five characters after the first "type=" of a link; empty without "type=".
QString VariantCode(QStringView link);
// One of the twelve codes B0000 .. B0302.
bool IsKnownVariant(QStringView code);
// The line's leading mark for a known code's group; a null QChar for any
// other code.
QChar GroupMark(QStringView code);
// The display line: mark, wide title, " [", wide singer, "]"; TABs removed first.
QString DisplayLine(QChar mark, QStringView title, QStringView singer);

// Reads the rows of one page. `firstRow` is the number of the page's first row.
// A row runs from its title cell to the next title cell: markers between (a
// page may colour every cell) start no row, and a row whose cells are not all
// there before the next title cell gives no line, so a line never carries
// another row's title or links. A marker inside a title cell's line belongs
// to that cell.
PageRead ReadResultPage(QStringView page, QStringView preference, int firstRow = 0);

// True when the page contains "?start=" followed by `start` (a plain substring
// test, so "?start=310" links to 31 too).
bool LinksToStart(QStringView page, int start);

}  // namespace resultpage
