/*
 * Builds the remote control's HTML page from a state record and interprets the button presses that
 * come back from it. RemotePage writes one form holding the search box, options, an on-screen
 * keyboard, the hits and the queue; the keyboards are drawn from cell tables. Every submit button
 * shares the field name B3, so its caption is what identifies it. TypingFor sorts that caption
 * into an action, and TypedWithinBound trims typed text to the space left. Captions on the page
 * and those tested in TypingFor therefore have to stay in step.
 */
#include "remote/modWebPages.h"

#include <algorithm>
#include <array>

namespace modWebPages {
namespace {

const QString kCrLf = QStringLiteral("\r\n");
const QString kFullSpace = QStringLiteral("\u3000");
// Serves both as the caption of the space bar and as the value TypingFor compares with, so the two
// cannot drift apart.
const QString kSpaceBar = QStringLiteral("               ");  // fifteen spaces

// A keyboard cell: a key, a blank (full-width space), an empty cell, the
// alphanumeric layout's narrow last column, or the space bar.
struct Cell {
    enum Kind { Key, Blank, Empty, End, SpaceBar } kind;
    // Set for Key cells only; the other kinds leave it null and CellLines does not read it for
    // them.
    const char16_t* key = nullptr;
};
constexpr Cell K(const char16_t* key) { return {Cell::Key, key}; }
constexpr Cell kBlank{Cell::Blank};
constexpr Cell kEmpty{Cell::Empty};
constexpr Cell kEnd{Cell::End};
constexpr Cell kBar{Cell::SpaceBar};

// Widths go by column and heights by row, in pixels.
constexpr int kKanaWidths[11] = {26, 27, 27, 26, 27, 27, 27, 27, 27, 27, 40};
constexpr int kKanaHeights[6] = {16, 14, 21, 21, 22, 21};
const std::array<std::array<Cell, 11>, 6> kKanaRows = {{
    {K(u"あ"), K(u"か"), K(u"さ"), K(u"た"), K(u"な"), K(u"は"), K(u"ま"), K(u"や"), K(u"ら"), K(u"わ"), K(u"゛")},
    {K(u"い"), K(u"き"), K(u"し"), K(u"ち"), K(u"に"), K(u"ひ"), K(u"み"), kEmpty, K(u"り"), kEmpty, kEmpty},
    {K(u"う"), K(u"く"), K(u"す"), K(u"つ"), K(u"ぬ"), K(u"ふ"), K(u"む"), K(u"ゆ"), K(u"る"), kBlank, K(u"゜")},
    {K(u"え"), K(u"け"), K(u"せ"), K(u"て"), K(u"ね"), K(u"へ"), K(u"め"), kBlank, K(u"れ"), K(u"を"), kBlank},
    {K(u"お"), K(u"こ"), K(u"そ"), K(u"と"), K(u"の"), K(u"ほ"), K(u"も"), K(u"よ"), K(u"ろ"), K(u"ん"), kBlank},
    {K(u"ぁ"), K(u"ぃ"), K(u"ぅ"), K(u"ぇ"), K(u"ぉ"), K(u"ゃ"), K(u"ゅ"), K(u"ょ"), K(u"っ"), K(u"ー"), kEmpty},
}};
// The last row stops after ten cells, so its eleventh table entry only fills the array and is not
// drawn.
constexpr int kKanaCellsInRow[6] = {11, 11, 11, 11, 11, 10};

// Columns 3 to 7 add up to 45 + 45 + 45 + 46 + 46 = 227, the width AlnumKeyboard gives the space
// bar; change them together.
constexpr int kAlnumWidths[11] = {45, 46, 45, 45, 45, 46, 46, 46, 46, 40, 9};
// The space bar stands in column 3 and covers columns 3 to 7.
const std::array<std::array<Cell, 11>, 5> kAlnumRows = {{
    {K(u"１"), K(u"２"), K(u"３"), K(u"４"), K(u"５"), K(u"６"), K(u"７"), K(u"８"), K(u"９"), K(u"０"), kEnd},
    {K(u"Ｑ"), K(u"Ｗ"), K(u"Ｅ"), K(u"Ｒ"), K(u"Ｔ"), K(u"Ｙ"), K(u"Ｕ"), K(u"Ｉ"), K(u"Ｏ"), K(u"Ｐ"), kEnd},
    {K(u"Ａ"), K(u"Ｓ"), K(u"Ｄ"), K(u"Ｆ"), K(u"Ｇ"), K(u"Ｈ"), K(u"Ｊ"), K(u"Ｋ"), K(u"Ｌ"), kBlank, kBlank},
    {kBlank, K(u"Ｚ"), K(u"Ｘ"), K(u"Ｃ"), K(u"Ｖ"), K(u"Ｂ"), K(u"Ｎ"), K(u"Ｍ"), kBlank, kBlank, kBlank},
    {kBlank, kBlank, kBar, kEmpty, kEmpty, kEmpty, kEmpty, kBlank, kBlank, K(u"かな"), kEnd},
}};

// Ends inside the opening tag: each user appends its own width and the closing bracket.
const QString kTableStart = QStringLiteral(
    "<table border=\"0\" cellpadding=\"0\" cellspacing=\"0\" style=\"border-collapse: collapse\" "
    "bordercolor=\"#111111\" ");

void Line(QString& page, const QString& line) {
    page += line;
    page += kCrLf;
}

// Also closes the table cell, so the caller must have opened one and must not close it again.
void KeyLine(QString& page, const QString& key) {
    page += QStringLiteral("<input type=\"submit\" value=\"");
    page += HtmlEscape(key);
    page += QStringLiteral("\" name=\"B3\"></td>");
    page += kCrLf;
}

// One cell after its opening tag.
void CellLines(QString& page, const QString& open, const Cell& cell) {
    // Key, End and SpaceBar cells put a line break after the opening tag; Blank and Empty cells
    // stay on one line.
    switch (cell.kind) {
    case Cell::Key:
        Line(page, open);
        KeyLine(page, QString::fromUtf16(cell.key));
        break;
    case Cell::Blank: Line(page, open + kFullSpace + QStringLiteral("</td>")); break;
    case Cell::Empty: Line(page, open + QStringLiteral("</td>")); break;
    case Cell::End:
        Line(page, open);
        Line(page, QStringLiteral("</td>"));
        break;
    case Cell::SpaceBar:
        Line(page, open);
        KeyLine(page, kSpaceBar);
        break;
    }
}

void KanaKeyboard(QString& page) {
    Line(page, kTableStart + QStringLiteral("width=\"10\" height=\"115\">"));
    for (int row = 0; row < 6; ++row) {
        Line(page, QStringLiteral("<tr>"));
        // The count per row, not the array size, sets how many cells are written.
        for (int col = 0; col < kKanaCellsInRow[row]; ++col) {
            const QString open =
                QStringLiteral("<td width=\"%1\" height=\"%2\">").arg(kKanaWidths[col]).arg(kKanaHeights[row]);
            CellLines(page, open, kKanaRows[row][col]);
        }
        Line(page, QStringLiteral("</tr>"));
    }
    Line(page, QStringLiteral("</table>"));
}

void AlnumKeyboard(QString& page) {
    Line(page, kTableStart + QStringLiteral("width=\"10\">"));
    for (const auto& row : kAlnumRows) {
        Line(page, QStringLiteral("<tr>"));
        for (int col = 0; col < 11; ++col) {
            const Cell& cell = row[col];
            if (cell.kind == Cell::SpaceBar) {
                CellLines(page, QStringLiteral("<td width=\"227\" colspan=\"5\">"), cell);
                // With the bar at index 2 this gives 6, and the loop's own increment moves on to
                // 7, the blank after the bar. The four empty entries between are never drawn;
                // drawing them would make the row too wide.
                col += 4;  // the bar covers the next four columns
                continue;
            }
            CellLines(page, QStringLiteral("<td width=\"%1\">").arg(kAlnumWidths[col]), cell);
        }
        Line(page, QStringLiteral("</tr>"));
    }
    Line(page, QStringLiteral("</table>"));
}

}  // namespace

QString HtmlEscape(const QString& text) {
    // Double quotes are escaped along with angle brackets and ampersands, so the result fits
    // inside the double-quoted attributes as well as in text.
    return text.toHtmlEscaped();
}

// `typed` is written only when the result is Type, and may be null if the caller wants just the
// kind of action.
Typing TypingFor(const QString& button, QString* typed) {
    if (button == QLatin1String("Clear")) return Typing::Clear;
    // A substring test, because the page's search button has a space on each side of the word.
    if (button.contains(QStringLiteral("検索"))) return Typing::Search;
    // Captions that add nothing to the search text. They are compared whole, so a caption changed
    // on the page but not here would be typed as text.
    static const QString kNotTyped[] = {QStringLiteral("英語"),  QStringLiteral("かな"),     QStringLiteral("追加/Play/Skip"),
                                        QStringLiteral("▲"), QStringLiteral("音程±0"), QStringLiteral("▼")};
    for (const QString& word : kNotTyped)
        if (button == word) return Typing::Nothing;
    if (button.isEmpty()) return Typing::Nothing;
    // The space bar's fifteen spaces become one full-width space; any other caption is typed as it
    // is.
    if (typed) *typed = button == kSpaceBar ? kFullSpace : button;
    return Typing::Type;
}

QString TypedWithinBound(const QString& current, const QString& typed) {
    // Lengths are in UTF-16 units. Text already over the limit gives room 0 rather than a negative
    // count, which left() would take as the whole string.
    const qsizetype room = std::max<qsizetype>(0, kRemoteSearchTextMax - current.size());
    if (typed.size() <= room) return typed;
    QString kept = typed.left(room);
    // The cut may fall inside a surrogate pair: with room for one unit, a two-unit character would
    // leave half of itself, so that half goes too and nothing is typed.
    if (!kept.isEmpty() && kept.back().isHighSurrogate()) kept.chop(1);
    return kept;
}

QString RemotePage(const RemotePageState& state) {
    QString page;
    qsizetype hitChars = 0;
    // A hit is written twice, as value and as label, with 28 characters of markup and line break
    // around it; 40 leaves some slack for escapes. This is only a reservation, so a low estimate
    // costs a reallocation and not text.
    for (const QString& hit : state.hits) hitChars += hit.size() * 2 + 40;
    for (const QString& line : state.queue) hitChars += line.size() + 2;
    page.reserve(12000 + hitChars);

    Line(page, QStringLiteral("<html>"));
    Line(page, QStringLiteral("<head>"));
    Line(page, QStringLiteral("<meta http-equiv=\"Content-Language\" content=\"ja\">"));
    // The function returns Unicode text, so whoever sends it has to encode it as Shift_JIS to
    // match this declaration.
    Line(page, QStringLiteral("<meta http-equiv=\"Content-Type\" content=\"text/html; charset=shift_jis\">"));
    Line(page, QStringLiteral("<meta name=\"viewport\" content=\"width=device-width\">"));
    Line(page, QStringLiteral("<title>Quorvik</title>"));
    Line(page, QStringLiteral("</head>"));
    Line(page, QStringLiteral("<body>"));
    // The keyboard lies within this form, so pressing a key also submits the search text, both
    // radio groups and the other fields.
    Line(page, QStringLiteral("<form method=\"POST\" action=\"karaoke.asp\">"));
    Line(page, kTableStart + QStringLiteral("width=\"53%\" height=\"1\">"));
    Line(page, QStringLiteral("<tr>"));
    Line(page, QStringLiteral("<td width=\"33%\" rowspan=\"3\" height=\"1\">検索語句<input type=\"text\" name=\"T1\" value=\"") +
                   HtmlEscape(state.searchText) +
                   QStringLiteral("\" size=\"20\"> <input type=\"submit\" value=\" 検索 \" name=\"B3\"> <input "
                                  "type=\"submit\" value=\"Clear\" name=\"B3\">") +
                   kTableStart + QStringLiteral("width=\"350\">"));
    Line(page, QStringLiteral("<tr>"));
    Line(page, QStringLiteral("<td width=\"150\"><fieldset style=\"padding: 2\">"));
    // Exactly one button of each group is marked checked, so the page shows the state it was built
    // from.
    Line(page, state.titleSearch
                   ? QStringLiteral("<input type=\"radio\" value=\"V1\" checked name=\"R1\">曲名<input type=\"radio\" "
                                    "name=\"R1\" value=\"V2\">歌手</fieldset></td>")
                   : QStringLiteral("<input type=\"radio\" value=\"V1\" name=\"R1\">曲名<input type=\"radio\" "
                                    "name=\"R1\" value=\"V2\" checked >歌手</fieldset></td>"));
    Line(page, QStringLiteral("<td width=\"240\"><fieldset style=\"padding: 2\">"));
    Line(page, state.prefixMatch
                   ? QStringLiteral("<input type=\"radio\" value=\"V1\" checked name=\"R2\">前方一致<input "
                                    "type=\"radio\" name=\"R2\" value=\"V2\">部分一致</fieldset></td>")
                   : QStringLiteral("<input type=\"radio\" value=\"V1\" name=\"R2\">前方一致<input type=\"radio\" "
                                    "name=\"R2\" value=\"V2\" checked >部分一致</fieldset></td>"));
    Line(page, QStringLiteral("</tr>"));
    Line(page, QStringLiteral("</table>"));
    if (state.kanaMode)
        KanaKeyboard(page);
    else
        AlnumKeyboard(page);
    Line(page, QStringLiteral("</td>"));
    Line(page, QStringLiteral("<td width=\"67%\" colspan=\"2\" height=\"1\">"));
    Line(page, QStringLiteral("<Select size=\"9\" name=\"S1\" style=\"width:300; height:130\">"));
    for (const QString& hit : state.hits) {
        // Escaped once and used for both the attribute and the visible label, which keeps the
        // submitted value equal to what the user sees.
        const QString shown = HtmlEscape(hit);
        page += QLatin1String("<Option value=\"");
        page += shown;
        page += QLatin1String("\">");
        page += shown;
        page += QLatin1String("</Option>");
        page += kCrLf;
    }
    Line(page, QStringLiteral("</Select></td>"));
    Line(page, QStringLiteral("</tr>"));
    Line(page, QStringLiteral("<tr>"));
    Line(page, QStringLiteral("<td width=\"33%\" height=\"1\">"));
    Line(page, QStringLiteral("No.<input type=\"text\" name=\"T2\" size=\"20\" value=\"") + HtmlEscape(state.nextSong) +
                   QStringLiteral("\">"));
    Line(page, QStringLiteral("</td>"));
    Line(page, QStringLiteral("<td width=\"34%\" height=\"1\" rowspan=\"2\">"));
    Line(page, QStringLiteral("<textarea rows=\"6\" name=\"S2\" cols=\"20\">"));
    // One queue entry per line; the line break that Line adds is what separates entries in the
    // text area.
    for (const QString& line : state.queue) Line(page, HtmlEscape(line));
    Line(page, QStringLiteral("</textarea></p>"));
    Line(page, QStringLiteral("</td>"));
    Line(page, QStringLiteral("</tr>"));
    Line(page, QStringLiteral("<tr>"));
    Line(page, QStringLiteral("<td width=\"33%\" height=\"1\">"));
    Line(page, QStringLiteral("<input type=\"submit\" value=\"追加/Play/Skip\" name=\"B3\">"));
    // No line break is added here, so the form's closing tag follows on the same line.
    page += QStringLiteral("<p><input type=\"submit\" value=\"▼\" name=\"B3\"><input type=\"submit\" value=\"音程±0\" "
                           "name=\"B3\"><input type=\"submit\" value=\"▲\" name=\"B3\"></p>");
    Line(page, QStringLiteral("</form>"));
    Line(page, QStringLiteral("<p>\u3000</td>"));
    Line(page, QStringLiteral("</tr>"));
    Line(page, QStringLiteral("</table>"));
    Line(page, QStringLiteral("</body>"));
    Line(page, QStringLiteral("</html>"));
    return page;
}

}  // namespace modWebPages
