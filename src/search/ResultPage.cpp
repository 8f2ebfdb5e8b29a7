#include "search/ResultPage.h"

#include "search/WideText.h"

#include <array>

namespace resultpage {
namespace {

const QString kBanner = QStringLiteral("</b>件がヒットしました");
const QString kTableStart = QStringLiteral("\t\n<table");
const QString kRowMarker = QStringLiteral("bgcolor=\"#e0e0e0");
const QString kTitleCell = QStringLiteral("\n\t\t\t\t\t\t\t\t<td");
const QString kCell = QStringLiteral("\n\t\t\t\t\t\t<td");
const QString kBlockEnd = QStringLiteral("/table>");
const QString kLink = QStringLiteral("streaming.php?");
const QString kLinkEnd = QStringLiteral("\">");
const QString kType = QStringLiteral("type=");

// End of the line that starts with the LF at `lf`: the next LF, or the page end.
qsizetype LineEnd(QStringView page, qsizetype lf) {
    const qsizetype end = page.indexOf(QLatin1Char('\n'), lf + 1);
    return end < 0 ? page.size() : end;
}

// The text between the first ">" of the line and the next "<"; both are looked
// for inside the line only.
QStringView CellText(QStringView page, qsizetype lineStart, qsizetype lineEnd) {
    const QStringView line = page.mid(lineStart, lineEnd - lineStart);
    const qsizetype open = line.indexOf(QLatin1Char('>'));
    if (open < 0) return {};
    qsizetype close = line.indexOf(QLatin1Char('<'), open + 1);
    if (close < 0) close = line.size();
    return line.mid(open + 1, close - open - 1);
}

QString WithoutTabs(QStringView text) {
    QString out = text.toString();
    out.remove(QLatin1Char('\t'));
    return out;
}

int GroupIndex(QStringView code) {
    return (code[1].unicode() - u'0') * 10 + (code[2].unicode() - u'0');
}

}  // namespace

QString VariantCode(QStringView link) {
    const qsizetype at = link.indexOf(kType);
    if (at < 0) return QString();
    return link.mid(at + kType.size(), 5).toString();
}

bool IsKnownVariant(QStringView code) {
    if (code.size() != 5 || code[0] != QLatin1Char('B') || code[1] != QLatin1Char('0') || code[3] != QLatin1Char('0'))
        return false;
    return code[2] >= QLatin1Char('0') && code[2] <= QLatin1Char('3') && code[4] >= QLatin1Char('0') &&
           code[4] <= QLatin1Char('2');
}

QChar GroupMark(QStringView code) {
    static constexpr std::array<char16_t, 4> kMarks = {0x3000, u'♪', u'♂', u'♀'};
    return QChar(kMarks[static_cast<std::size_t>(GroupIndex(code))]);
}

QString DisplayLine(QChar mark, QStringView title, QStringView singer) {
    QString line;
    const QString wideTitle = widetext::ToWide(WithoutTabs(title));
    const QString wideSinger = widetext::ToWide(WithoutTabs(singer));
    line.reserve(wideTitle.size() + wideSinger.size() + 4);
    line += mark;
    line += wideTitle;
    line += QLatin1String(" [");
    line += wideSinger;
    line += QLatin1Char(']');
    return line;
}

QVector<SearchHit> ChooseVariants(QVector<QString> links, QStringView preference, QStringView title,
                                  QStringView singer) {
    if (links.size() > kMaxLinksPerRow) links.resize(kMaxLinksPerRow);
    QVector<QString> codes;
    codes.reserve(links.size());
    for (const QString& link : links) codes.append(VariantCode(link));

    // Highest code first: the groups ♀ ♂ ♪ plain, and inside a group 300k,
    // 1M, 600k, so a group's 600k link comes after its preferred one.
    for (qsizetype i = 0; i < codes.size(); ++i)
        for (qsizetype j = i + 1; j < codes.size(); ++j)
            if (codes[j] > codes[i]) {
                std::swap(codes[i], codes[j]);
                std::swap(links[i], links[j]);
            }

    QVector<SearchHit> hits;
    std::array<bool, 4> listed{};
    QString line;  // converted once, for the first line of the row
    for (qsizetype i = 0; i < codes.size(); ++i) {
        const QString& code = codes[i];
        if (!IsKnownVariant(code)) continue;
        const int group = GroupIndex(code);
        const QChar rate = code[4];
        bool add = false;
        if (rate == QLatin1Char('1')) {
            add = preference == QLatin1String("2");
            if (add) listed[group] = true;
        } else if (rate == QLatin1Char('2')) {
            add = preference == QLatin1String("0");
            if (add) listed[group] = true;
        } else {
            add = preference == QLatin1String("1") || !listed[group];
        }
        if (!add) continue;
        if (line.isNull()) line = DisplayLine(QChar(0x3000), title, singer);
        QString shown = line;
        shown[0] = GroupMark(code);
        hits.append({shown, links[i]});
    }
    return hits;
}

PageRead ReadResultPage(QStringView page, QStringView preference, int firstRow) {
    PageRead read;
    read.nextRow = firstRow;
    const qsizetype banner = page.indexOf(kBanner);
    if (banner < 0) return read;
    read.banner = true;

    const qsizetype size = page.size();
    const qsizetype table = page.indexOf(kTableStart, banner);
    qsizetype pos = table < 0 ? 0 : table + 1;
    int row = firstRow;
    for (;;) {
        const qsizetype marker = page.indexOf(kRowMarker, pos);
        if (marker < 0) break;
        const int thisRow = row++;

        const qsizetype titleCell = page.indexOf(kTitleCell, marker);
        if (titleCell < 0) break;  // no row after this one can be read either
        // A title cell behind a later row marker belongs to that row.
        const qsizetype laterMarker = page.indexOf(kRowMarker, marker + 1);
        if (laterMarker >= 0 && laterMarker < titleCell) {
            pos = laterMarker;
            continue;
        }
        const qsizetype titleEnd = LineEnd(page, titleCell);
        pos = titleEnd + 1;
        if (titleEnd >= size) break;

        // Every other piece of the row must come before the next row marker.
        const qsizetype nextMarker = page.indexOf(kRowMarker, titleEnd + 1);
        const qsizetype limit = nextMarker < 0 ? size : nextMarker;

        const qsizetype second = page.indexOf(kCell, titleEnd);
        if (second < 0 || second >= limit) continue;
        const qsizetype secondEnd = LineEnd(page, second);
        const qsizetype singerCell = page.indexOf(kCell, secondEnd);
        if (singerCell < 0 || singerCell >= limit) continue;
        const qsizetype singerEnd = LineEnd(page, singerCell);
        const qsizetype blockEnd = page.indexOf(kBlockEnd, singerEnd);
        if (blockEnd < 0 || blockEnd >= limit) continue;

        if (thisRow > kMaxRow) continue;

        QVector<QString> links;
        qsizetype at = singerEnd;
        while (links.size() < kMaxLinksPerRow) {
            const qsizetype link = page.indexOf(kLink, at);
            if (link < 0 || link >= blockEnd) break;
            const qsizetype end = page.indexOf(kLinkEnd, link);
            if (end < 0 || end > blockEnd) break;
            links.append(page.mid(link, end - link).toString());
            at = end;
        }
        if (links.isEmpty()) continue;

        const QStringView title = CellText(page, titleCell, titleEnd);
        const QStringView singer = CellText(page, singerCell, singerEnd);
        read.hits += ChooseVariants(std::move(links), preference, title, singer);
    }
    read.nextRow = row;
    return read;
}

bool LinksToStart(QStringView page, int start) {
    return page.contains(QString(QStringLiteral("?start=") + QString::number(start)));
}

}  // namespace resultpage
