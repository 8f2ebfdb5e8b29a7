#include "search/ResultPage.h"

#include "search/WideText.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace resultpage {
namespace {

constexpr QStringView kBanner = u"</b>件がヒットしました";
constexpr QStringView kTableStart = u"\t\n<table";
constexpr QStringView kRowMarker = u"bgcolor=\"#e0e0e0";
constexpr qsizetype kMarkerHash = 9;  // where the "#" stands in a row marker
constexpr QStringView kTitleCell = u"\n\t\t\t\t\t\t\t\t<td";
constexpr QStringView kCell = u"\n\t\t\t\t\t\t<td";
constexpr QStringView kBlockEnd = u"/table>";
constexpr QStringView kLink = u"streaming.php?";
constexpr QStringView kLinkEnd = u"\">";
constexpr QStringView kType = u"type=";

// The places a walk over the page stops at, each told by one to three
// characters that every occurrence of its text has; the walk then checks the
// whole text there.
enum Stop : unsigned {
    kLineStop = 1,        // LF: a line starts
    kTitleLineStop = 2,   // LF with TAB 8 and "<" 9 after it: a title cell may start
    kMarkerStop = 4,      // "#": the middle of a row marker
    kOpenStop = 8,        // ">": a cell's text may start after it
    kCloseStop = 16,      // "<": a cell's text may end
    kLinkStop = 32,       // "?": the end of "streaming.php?"
    kLinkEndStop = 64,    // "\">"
    kTypeStop = 128,      // "yp" of "type="
    kBlockEndStop = 256,  // "/ta" of "/table>"
};

// Whether a stop of the given kinds is at `at`.
template <unsigned kStops>
Q_ALWAYS_INLINE bool IsStop(const char16_t* text, qsizetype at, qsizetype size) {
    const char16_t c = text[at];
    const auto next = [&](qsizetype k, char16_t expected) { return at + k < size && text[at + k] == expected; };
    if constexpr ((kStops & kLineStop) != 0)
        if (c == u'\n') return true;
    if constexpr ((kStops & kTitleLineStop) != 0)
        if (c == u'\n' && next(8, u'\t') && next(9, u'<')) return true;
    if constexpr ((kStops & kMarkerStop) != 0)
        if (c == u'#') return true;
    if constexpr ((kStops & kOpenStop) != 0)
        if (c == u'>') return true;
    if constexpr ((kStops & kCloseStop) != 0)
        if (c == u'<') return true;
    if constexpr ((kStops & kLinkStop) != 0)
        if (c == u'?') return true;
    if constexpr ((kStops & kLinkEndStop) != 0)
        if (c == u'"' && next(1, u'>')) return true;
    if constexpr ((kStops & kTypeStop) != 0)
        if (c == u'y' && next(1, u'p')) return true;
    if constexpr ((kStops & kBlockEndStop) != 0)
        if (c == u'/' && next(1, u't') && next(2, u'a')) return true;
    return false;
}

#if defined(__SSE2__)
// The positions among 16 characters whose first character is that of one of
// the stops, one bit each. The characters are packed into bytes first: any
// above U+00FF becomes 0x00 or 0xFF, which no stop starts with.
template <unsigned kStops>
Q_ALWAYS_INLINE unsigned FirstCharacters(const char16_t* text) {
    const __m128i bytes = _mm_packus_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(text)),
                                           _mm_loadu_si128(reinterpret_cast<const __m128i*>(text + 8)));
    __m128i hit = _mm_setzero_si128();
    const auto add = [&](char c) { hit = _mm_or_si128(hit, _mm_cmpeq_epi8(bytes, _mm_set1_epi8(c))); };
    if constexpr ((kStops & (kLineStop | kTitleLineStop)) != 0) add('\n');
    if constexpr ((kStops & kMarkerStop) != 0) add('#');
    if constexpr ((kStops & kOpenStop) != 0) add('>');
    if constexpr ((kStops & kCloseStop) != 0) add('<');
    if constexpr ((kStops & kLinkStop) != 0) add('?');
    if constexpr ((kStops & kLinkEndStop) != 0) add('"');
    if constexpr ((kStops & kTypeStop) != 0) add('y');
    if constexpr ((kStops & kBlockEndStop) != 0) add('/');
    return unsigned(_mm_movemask_epi8(hit));
}
#endif

// The first stop of the given kinds at or after `from`, or -1 at the page end.
template <unsigned kStops>
Q_ALWAYS_INLINE qsizetype NextStop(const char16_t* text, qsizetype from, qsizetype size) {
    qsizetype p = from;
#if defined(__SSE2__)
    // Sixteen characters at a time: a cheap test of their first characters,
    // then the whole test where one fits.
    for (; p + 16 <= size; p += 16)
        for (unsigned bits = FirstCharacters<kStops>(text + p); bits != 0; bits &= bits - 1) {
            const qsizetype at = p + std::countr_zero(bits);
            if (IsStop<kStops>(text, at, size)) return at;
        }
#endif
    // The last characters, or all of them without SSE2.
    for (; p < size; ++p)
        if (IsStop<kStops>(text, p, size)) return p;
    return -1;
}

// The text between the first ">" of a line and the next "<" after it (or the
// line end), kept as the walk passes the line's ">" and "<".
class CellText {
public:
    void clear() { m_open = m_close = -1; }
    // The stops that can still change the text.
    unsigned stops() const { return m_open < 0 ? unsigned(kOpenStop) : m_close < 0 ? unsigned(kCloseStop) : 0U; }
    void see(char16_t c, qsizetype at) {
        if (c == u'>' && m_open < 0) m_open = at;
        else if (c == u'<' && m_open >= 0 && m_close < 0) m_close = at;
    }
    QStringView in(QStringView page, qsizetype lineEnd) const {
        if (m_open < 0) return {};
        return page.sliced(m_open + 1, (m_close < 0 ? lineEnd : m_close) - m_open - 1);
    }

private:
    qsizetype m_open = -1;
    qsizetype m_close = -1;
};

QStringView CodeOf(QStringView link) {
    const qsizetype at = link.indexOf(kType);
    if (at < 0) return {};
    return link.sliced(at + kType.size()).left(5);
}

int GroupIndex(QStringView code) {
    return (code[2].unicode() - u'0');
}

// The line marks of the groups "00" to "03".
constexpr std::array<char16_t, 4> kGroupMarks = {0x3000, u'♪', u'♂', u'♀'};

// One link of a row and its variant code.
struct Variant {
    QStringView link;
    QStringView code;
};

// The bit-rate preference ("0" 300k, "1" 600k, "2" 1M; anything else lists
// 600k only).
struct Preference {
    explicit Preference(QStringView value)
        : rate300k(value == QLatin1String("0")), rate600k(value == QLatin1String("1")),
          rate1M(value == QLatin1String("2")) {}
    bool rate300k;
    bool rate600k;
    bool rate1M;
};

// Adds the lines of one row: its links (at most kMaxLinksPerRow) sorted by
// variant code, highest first, then chosen under the preference with at most
// one line per group.
void ChooseVariants(std::array<Variant, kMaxLinksPerRow>& variants, std::size_t count, const Preference& preference,
                    QStringView title, QStringView singer, QVector<SearchHit>& hits) {
    // Highest code first: the groups ♀ ♂ ♪ plain, and inside a group 300k,
    // 1M, 600k, so a group's 600k link comes after its preferred one.
    for (std::size_t i = 0; i < count; ++i)
        for (std::size_t j = i + 1; j < count; ++j)
            if (variants[j].code.compare(variants[i].code) > 0) std::swap(variants[i], variants[j]);

    std::array<bool, 4> listed{};
    struct Chosen {
        std::size_t variant;
        char16_t mark;
    };
    std::array<Chosen, kMaxLinksPerRow> chosen{};
    std::size_t lines = 0;
    for (std::size_t i = 0; i < count; ++i) {
        const QStringView code = variants[i].code;
        if (!IsKnownVariant(code)) continue;
        const auto group = std::size_t(GroupIndex(code));
        const QChar rate = code[4];
        bool add = false;
        if (rate == QLatin1Char('1')) {
            add = preference.rate1M;
            if (add) listed[group] = true;
        } else if (rate == QLatin1Char('2')) {
            add = preference.rate300k;
            if (add) listed[group] = true;
        } else {
            add = preference.rate600k || !listed[group];
        }
        if (add) chosen[lines++] = {i, kGroupMarks[group]};
    }
    if (lines == 0) return;
    // The line is made once; the others are copies with their own marks.
    QString line = DisplayLine(QChar(0x3000), title, singer);
    for (std::size_t k = 0; k < lines; ++k) {
        QString shown = k + 1 < lines ? QString(line.constData(), line.size()) : std::move(line);
        shown[0] = QChar(chosen[k].mark);
        hits.append({std::move(shown), variants[chosen[k].variant].link.toString()});
    }
}

// Reads the rows of a page in one walk from its first row marker to its end.
//
// A row is found from a row marker: the title cell on the marker's own line, or
// else the first title cell after the marker. The row runs from the end of the
// title line to the next title cell: its second and singer cells are the first
// two cell lines after the title line, its link block runs from the end of the
// singer line to the next "/table>", and its links are the "streaming.php?"
// there, each up to the next "\">" (at most kMaxLinksPerRow). A row cut short
// by the next title cell or the page end gives no line. The next row marker is
// the first one after the title line, wherever it stands (in the row's own
// cells too), so markers between are no rows of their own.
class RowWalk {
public:
    RowWalk(QStringView page, QStringView preference, PageRead& read)
        : m_page(page), m_text(page.utf16()), m_size(page.size()), m_preference(preference), m_read(read) {}

    void read(qsizetype from, int firstRow) {
        m_pos = from;
        int row = firstRow;
        bool inTitleLine = false;  // the walk is in a line that starts with a title cell
        qsizetype lineStart = -1;
        qsizetype title = -1;      // the row's title cell, once known
        for (;;) {
            if (title < 0) {
                if (!m_marker) {
                    if (!seekMarker(inTitleLine, lineStart)) break;
                    // A marker inside a title cell's own line belongs to that cell.
                    if (inTitleLine) title = lineStart;
                }
                if (title < 0 && !seekTitleLine(title)) {
                    ++row;  // a marker without a row after it still takes a number
                    break;
                }
            }
            m_marker = false;
            const int thisRow = row++;
            qsizetype titleEnd = -1;
            if (!lineEnd<0>(titleEnd, m_titleText)) break;
            const QStringView titleText = m_titleText.in(m_page, titleEnd);

            qsizetype singerEnd = -1;
            CellText singerText;
            qsizetype blockEnd = -1;
            qsizetype end = -1;  // the title cell that cuts the row short, if one does
            if (seekCells(titleEnd, end) && lineEnd<kMarkerStop>(singerEnd, singerText)) {
                m_pos = singerEnd;  // a title cell may start right there
                m_links = 0;
                blockEnd = readLinks(end);
            }

            if (blockEnd >= 0) {
                if (thisRow <= kMaxRow && m_links > 0)
                    ChooseVariants(m_variants, m_links, m_preference, titleText, singerText.in(m_page, singerEnd),
                                   m_read.hits);
                title = -1;
                inTitleLine = false;
            } else if (end >= 0) {
                // Cut short by the next title cell: that is the next row's when
                // a marker stood before it, else its own line may hold one.
                m_titleText.clear();
                if (m_marker) {
                    title = end;
                } else {
                    title = -1;
                    inTitleLine = true;
                    lineStart = end;
                }
            } else {
                title = -1;
            }
        }
        m_read.nextRow = row;
    }

private:
    // Moves to the next stop of the given kinds; false at the page end.
    template <unsigned kStops>
    Q_ALWAYS_INLINE bool step() {
        m_at = NextStop<kStops>(m_text, m_pos, m_size);
        m_pos = m_at < 0 ? m_size : m_at + 1;
        return m_at >= 0;
    }

    // A step inside a line whose cell text is still being read.
    template <unsigned kStops>
    Q_ALWAYS_INLINE bool stepInCell(const CellText& text) {
        switch (text.stops()) {
        case kOpenStop:
            return step<kStops | kOpenStop>();
        case kCloseStop:
            return step<kStops | kCloseStop>();
        default:
            return step<kStops>();
        }
    }

    Q_ALWAYS_INLINE bool startsWith(qsizetype at, QStringView text) const {
        return at >= 0 && at + text.size() <= m_size &&
               std::memcmp(m_text + at, text.utf16(), std::size_t(text.size()) * sizeof(char16_t)) == 0;
    }

    bool isTitleLine(qsizetype at) const { return startsWith(at, kTitleCell); }

    // Notes the first row marker since the title line (its "#" is at `hash`).
    void seeHash(qsizetype hash) {
        if (!m_marker) m_marker = startsWith(hash - kMarkerHash, kRowMarker);
    }

    // Walks to the next row marker, keeping track of the line it is in (and of
    // that line's cell text when the line starts with a title cell).
    bool seekMarker(bool& inTitleLine, qsizetype& lineStart) {
        for (;;) {
            // Only a title cell's own line needs its ends and cell text.
            const bool stopped = inTitleLine ? stepInCell<kLineStop | kMarkerStop>(m_titleText)
                                             : step<kTitleLineStop | kMarkerStop>();
            if (!stopped) return false;
            const char16_t c = m_text[m_at];
            if (c == u'\n') {
                lineStart = m_at;
                inTitleLine = isTitleLine(m_at);
                m_titleText.clear();
            } else if (c == u'#') {
                seeHash(m_at);
                if (m_marker) return true;
            } else {
                m_titleText.see(c, m_at);
            }
        }
    }

    bool seekTitleLine(qsizetype& title) {
        while (step<kTitleLineStop>())
            if (isTitleLine(m_at)) {
                title = m_at;
                m_titleText.clear();
                return true;
            }
        return false;
    }

    // Walks to the end of the line the walk is in, keeping its cell text
    // (and, with kMarkerStop, the row markers passed).
    template <unsigned kMoreStops>
    bool lineEnd(qsizetype& end, CellText& text) {
        while (stepInCell<kLineStop | kMoreStops>(text)) {
            const char16_t c = m_text[m_at];
            if (c == u'\n') {
                end = m_at;
                return true;
            }
            if (c == u'#') seeHash(m_at);
            else text.see(c, m_at);
        }
        return false;
    }

    // Walks to the start of the row's singer cell: the second cell line after
    // the title line (the lines from `line` on). False when a title cell (kept
    // in `cut`) or the page end comes first.
    bool seekCells(qsizetype line, qsizetype& cut) {
        for (int cells = 0;;) {
            m_pos = line + 1;
            if (isTitleLine(line)) {
                cut = line;
                return false;
            }
            if (startsWith(line, kCell) && ++cells == 2) return true;
            do {
                if (!step<kLineStop | kMarkerStop>()) return false;
                if (m_text[m_at] == u'#') seeHash(m_at);
            } while (m_text[m_at] != u'\n');
            line = m_at;
        }
    }

    // Collects the links of the block and returns where the block ends, or -1
    // when a title cell (kept in `cut`) or the page end comes first. A link
    // whose end is not in the block is dropped, and no link after it is read.
    qsizetype readLinks(qsizetype& cut) {
        qsizetype open = -1;  // the link whose end is still to come
        qsizetype type = -1;  // the first "type=" in it
        // While a link is open only its end and type matter, else the next link.
        constexpr unsigned kAlways = kTitleLineStop | kMarkerStop | kBlockEndStop;
        while (open < 0 ? step<kAlways | kLinkStop>() : step<kAlways | kLinkEndStop | kTypeStop>()) {
            const qsizetype at = m_at;
            switch (m_text[at]) {
            case u'\n':
                if (isTitleLine(at)) {
                    cut = at;
                    return -1;
                }
                break;
            case u'#':
                seeHash(at);
                break;
            case u'?':
                if (open < 0 && m_links < kMaxLinksPerRow && startsWith(at + 1 - kLink.size(), kLink)) {
                    open = at + 1 - kLink.size();
                    type = -1;
                }
                break;
            case u'y':
                if (open >= 0 && type < 0 && startsWith(at - 1, kType)) type = at - 1;
                break;
            case u'"':
                if (open >= 0 && startsWith(at, kLinkEnd)) {
                    const qsizetype codeAt = type < 0 ? at : type + kType.size();
                    m_variants[m_links++] = {m_page.sliced(open, at - open),
                                             m_page.sliced(codeAt, std::min<qsizetype>(at - codeAt, 5))};
                    open = -1;
                }
                break;
            case u'/':
                if (startsWith(at, kBlockEnd)) return at;
                break;
            default:
                break;
            }
        }
        return -1;
    }

    const QStringView m_page;
    const char16_t* const m_text;
    const qsizetype m_size;
    const Preference m_preference;
    PageRead& m_read;
    qsizetype m_pos = 0;  // where the walk goes on
    qsizetype m_at = -1;  // the last stop
    bool m_marker = false;  // a row marker was passed since the last title line
    CellText m_titleText;
    std::array<Variant, kMaxLinksPerRow> m_variants;
    std::size_t m_links = 0;
};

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
    if (!IsKnownVariant(code)) return {};
    return QChar(kGroupMarks[static_cast<std::size_t>(GroupIndex(code))]);
}

QString DisplayLine(QChar mark, QStringView title, QStringView singer) {
    QString line(title.size() + singer.size() + 4, Qt::Uninitialized);
    char16_t* const start = reinterpret_cast<char16_t*>(line.data());
    char16_t* out = start;
    *out++ = mark.unicode();
    out += widetext::WriteWideWithoutTabs(title, out);
    *out++ = u' ';
    *out++ = u'[';
    out += widetext::WriteWideWithoutTabs(singer, out);
    *out++ = u']';
    line.truncate(out - start);
    return line;
}

PageRead ReadResultPage(QStringView page, QStringView preference, int firstRow) {
    PageRead read;
    read.nextRow = firstRow;
    const qsizetype banner = page.indexOf(kBanner);
    if (banner < 0) return read;
    read.banner = true;
    const qsizetype table = page.indexOf(kTableStart, banner);
    RowWalk(page, preference, read).read(table < 0 ? 0 : table + 1, firstRow);
    return read;
}

bool LinksToStart(QStringView page, int start) {
    return page.contains(QString(QStringLiteral("?start=") + QString::number(start)));
}

}  // namespace resultpage
