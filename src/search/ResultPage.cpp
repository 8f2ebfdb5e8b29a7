#include "search/ResultPage.h"

#include "search/WideText.h"

#include <algorithm>
#include <array>

namespace resultpage {
namespace {

// A fixed text to look for, with its Horspool shift table built once (keyed on
// the low byte of each UTF-16 unit; a shared entry keeps the smaller shift).
class Needle {
public:
    explicit Needle(const char16_t* text) : m_text(QString::fromUtf16(text)) {
        const qsizetype m = m_text.size();
        m_shift.fill(m);
        for (qsizetype i = 0; i + 1 < m; ++i) m_shift[m_text[i].unicode() & 0xFF] = m - 1 - i;
    }
    qsizetype size() const { return m_text.size(); }
    QStringView text() const { return m_text; }
    // First position at or after `from`, or -1.
    qsizetype in(QStringView hay, qsizetype from = 0) const {
        const qsizetype m = m_text.size();
        const qsizetype last = m - 1;
        const char16_t* h = hay.utf16();
        const auto* n = reinterpret_cast<const char16_t*>(m_text.constData());
        const qsizetype end = hay.size() - m;
        for (qsizetype i = std::max<qsizetype>(from, 0); i <= end;) {
            const char16_t c = h[i + last];
            if (c == n[last] && std::equal(n, n + last, h + i)) return i;
            i += m_shift[c & 0xFF];
        }
        return -1;
    }

private:
    QString m_text;
    std::array<qsizetype, 256> m_shift{};
};

const Needle kBanner(u"</b>件がヒットしました");
const Needle kTableStart(u"\t\n<table");
const Needle kRowMarker(u"bgcolor=\"#e0e0e0");
const Needle kTitleCell(u"\n\t\t\t\t\t\t\t\t<td");
const Needle kCell(u"\n\t\t\t\t\t\t<td");
const Needle kBlockEnd(u"/table>");
const Needle kLink(u"streaming.php?");
const Needle kType(u"type=");

// End of the line that starts with the LF at `lf`: the next LF, or the page end.
qsizetype LineEnd(QStringView page, qsizetype lf) {
    const qsizetype end = page.indexOf(QLatin1Char('\n'), lf + 1);
    return end < 0 ? page.size() : end;
}

// The text between the first ">" of the line and the next "<"; both are looked
// for inside the line only.
QStringView CellText(QStringView page, qsizetype lineStart, qsizetype lineEnd) {
    const QStringView line = page.sliced(lineStart, lineEnd - lineStart);
    const qsizetype open = line.indexOf(QLatin1Char('>'));
    if (open < 0) return {};
    qsizetype close = line.indexOf(QLatin1Char('<'), open + 1);
    if (close < 0) close = line.size();
    return line.sliced(open + 1, close - open - 1);
}

QStringView CodeOf(QStringView link) {
    const qsizetype at = kType.in(link);
    if (at < 0) return {};
    return link.sliced(at + kType.size()).left(5);
}

int GroupIndex(QStringView code) {
    return (code[2].unicode() - u'0');
}

}  // namespace

QString VariantCode(QStringView link) {
    return CodeOf(link).toString();
}

bool IsKnownVariant(QStringView code) {
    if (code.size() != 5 || code[0] != QLatin1Char('B') || code[1] != QLatin1Char('0') || code[3] != QLatin1Char('0'))
        return false;
    return code[2] >= QLatin1Char('0') && code[2] <= QLatin1Char('3') && code[4] >= QLatin1Char('0') &&
           code[4] <= QLatin1Char('2');
}

QChar GroupMark(QStringView code) {
    static constexpr std::array<char16_t, 4> kMarks = {0x3000, u'♪', u'♂', u'♀'};
    if (!IsKnownVariant(code)) return {};
    return QChar(kMarks[static_cast<std::size_t>(GroupIndex(code))]);
}

QString DisplayLine(QChar mark, QStringView title, QStringView singer) {
    QString line;
    line.reserve(title.size() + singer.size() + 4);
    line += mark;
    widetext::AppendWideWithoutTabs(line, title);
    line += QLatin1String(" [");
    widetext::AppendWideWithoutTabs(line, singer);
    line += QLatin1Char(']');
    return line;
}

void ChooseVariants(const QVector<QStringView>& rowLinks, QStringView preference, QStringView title,
                    QStringView singer, QVector<SearchHit>& hits) {
    struct Variant {
        QStringView link;
        QStringView code;
    };
    std::array<Variant, kMaxLinksPerRow> variants;
    const std::size_t count = std::min<std::size_t>(std::size_t(rowLinks.size()), kMaxLinksPerRow);
    for (std::size_t i = 0; i < count; ++i) variants[i] = {rowLinks[qsizetype(i)], CodeOf(rowLinks[qsizetype(i)])};

    // Highest code first: the groups ♀ ♂ ♪ plain, and inside a group 300k,
    // 1M, 600k, so a group's 600k link comes after its preferred one.
    for (std::size_t i = 0; i < count; ++i)
        for (std::size_t j = i + 1; j < count; ++j)
            if (variants[j].code.compare(variants[i].code) > 0) std::swap(variants[i], variants[j]);

    const bool prefers1M = preference == QLatin1String("2");
    const bool prefers300k = preference == QLatin1String("0");
    const bool prefers600k = preference == QLatin1String("1");
    std::array<bool, 4> listed{};
    QString line;  // converted once, for the row's first line
    for (std::size_t i = 0; i < count; ++i) {
        const QStringView code = variants[i].code;
        if (!IsKnownVariant(code)) continue;
        const int group = GroupIndex(code);
        const QChar rate = code[4];
        bool add = false;
        if (rate == QLatin1Char('1')) {
            add = prefers1M;
            if (add) listed[std::size_t(group)] = true;
        } else if (rate == QLatin1Char('2')) {
            add = prefers300k;
            if (add) listed[std::size_t(group)] = true;
        } else {
            add = prefers600k || !listed[std::size_t(group)];
        }
        if (!add) continue;
        if (line.isNull()) line = DisplayLine(QChar(0x3000), title, singer);
        QString shown = line;
        shown[0] = GroupMark(code);
        hits.append({std::move(shown), variants[i].link.toString()});
    }
}

PageRead ReadResultPage(QStringView page, QStringView preference, int firstRow) {
    PageRead read;
    read.nextRow = firstRow;
    const qsizetype banner = kBanner.in(page);
    if (banner < 0) return read;
    read.banner = true;

    const qsizetype size = page.size();
    const qsizetype table = kTableStart.in(page, banner);
    int row = firstRow;
    QVector<QStringView> links;
    // The LF that starts the line holding the marker, found by walking forward
    // from the last marker (markers only move forward), so the page is walked once.
    qsizetype walked = 0;
    qsizetype lineStart = -1;
    // The first title cell at or after a point; the last answer is kept, as
    // it holds for every later point up to itself (many markers can share one).
    qsizetype titleFrom = -1;
    qsizetype titleFound = -1;
    auto titleCellFrom = [&](qsizetype from) {
        if (titleFrom < 0 || from < titleFrom || (titleFound >= 0 && from > titleFound)) {
            titleFrom = from;
            titleFound = kTitleCell.in(page, from);
        }
        return titleFound;
    };
    qsizetype marker = kRowMarker.in(page, table < 0 ? 0 : table + 1);
    while (marker >= 0) {
        for (; walked < marker; ++walked)
            if (page[walked] == QLatin1Char('\n')) lineStart = walked;
        // A marker inside a title cell's own line (a page that colours its
        // cells rather than, or as well as, its rows) belongs to that cell.
        qsizetype titleCell = -1;
        if (lineStart >= 0 && page.sliced(lineStart).startsWith(kTitleCell.text())) titleCell = lineStart;
        else titleCell = titleCellFrom(marker);
        if (titleCell < 0) {  // no row after this one can be read either
            ++row;
            break;
        }
        // A title cell behind a later row marker belongs to that row; the
        // marker passed over is no row of its own and takes no row number.
        const qsizetype laterMarker = kRowMarker.in(page, marker + 1);
        if (laterMarker >= 0 && laterMarker < titleCell) {
            marker = laterMarker;
            continue;
        }
        const int thisRow = row++;
        const qsizetype titleEnd = LineEnd(page, titleCell);
        if (titleEnd >= size) break;
        marker = (laterMarker < 0 || laterMarker > titleEnd) ? laterMarker : kRowMarker.in(page, titleEnd + 1);
        // The row ends where the next title cell begins: the cells between may
        // carry markers of their own, but never another row's title or links.
        const qsizetype nextTitle = titleCellFrom(titleEnd);
        const QStringView rowText = page.first(nextTitle < 0 ? size : nextTitle);

        const qsizetype second = kCell.in(rowText, titleEnd);
        if (second < 0) continue;
        const qsizetype secondEnd = LineEnd(rowText, second);
        const qsizetype singerCell = kCell.in(rowText, secondEnd);
        if (singerCell < 0) continue;
        const qsizetype singerEnd = LineEnd(rowText, singerCell);
        const qsizetype blockEnd = kBlockEnd.in(rowText, singerEnd);
        if (blockEnd < 0) continue;

        if (thisRow > kMaxRow) continue;

        links.clear();
        const QStringView block = page.sliced(0, blockEnd);
        qsizetype at = singerEnd;
        while (links.size() < kMaxLinksPerRow) {
            const qsizetype link = kLink.in(block, at);
            if (link < 0) break;
            const qsizetype end = block.indexOf(QStringView(u"\">"), link);
            if (end < 0) break;
            links.append(page.sliced(link, end - link));
            at = end;
        }
        if (links.isEmpty()) continue;

        ChooseVariants(links, preference, CellText(page, titleCell, titleEnd), CellText(page, singerCell, singerEnd),
                       read.hits);
    }
    read.nextRow = row;
    return read;
}

bool LinksToStart(QStringView page, int start) {
    return page.contains(QString(QStringLiteral("?start=") + QString::number(start)));
}

}  // namespace resultpage
