#include "search/ArtistPage.h"

namespace artistpage {

QStringList SingerLinks(QStringView page) {
    static const QString kHeader = QStringLiteral("アーティスト名</td>");
    static const QString kTableEnd = QStringLiteral("</table>");
    static const QString kAnchor = QStringLiteral("<a href=");
    static const QString kAnchorEnd = QStringLiteral("</a>");

    QStringList links;
    const qsizetype header = page.indexOf(kHeader);
    if (header < 0) return links;
    const qsizetype end = page.indexOf(kTableEnd, header);
    if (end < 0) return links;
    const QStringView table = page.mid(header, end - header);

    qsizetype pos = 0;
    while (links.size() < kMaxSingers) {
        const qsizetype anchor = table.indexOf(kAnchor, pos);
        if (anchor < 0) break;
        // A tag that never closes inside the table is not a link, and nothing
        // after it can be one either.
        const qsizetype close = table.indexOf(QLatin1Char('>'), anchor);
        if (close < 0) break;
        const QStringView tag = table.mid(anchor, close - anchor);
        const qsizetype q1 = tag.indexOf(QLatin1Char('"'));
        const qsizetype q2 = q1 < 0 ? -1 : tag.indexOf(QLatin1Char('"'), q1 + 1);
        links.append(q2 < 0 ? QString() : tag.mid(q1 + 1, q2 - q1 - 1).toString());
        // Go on one character after the "</a>" that follows the tag; without
        // one, right after the tag.
        const qsizetype anchorEnd = table.indexOf(kAnchorEnd, close);
        pos = anchorEnd < 0 ? close + 1 : anchorEnd + 1;
    }
    return links;
}

}  // namespace artistpage
