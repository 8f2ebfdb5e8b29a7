#pragma once
// Page writer of the demo karaoke service: the catalogue, the searches and every
// page the service sends, as plain functions from values to text. The server
// (main.cpp) only adds HTTP around them and converts the text to CP932 at the
// socket; tests call the same functions to get exactly what the service sends.
//
// Page texts are QString; titles and singers are written as the catalogue holds
// them, with &, <, > and " escaped (the player's scrapers do not decode
// entities, so "&" shows as "&amp;" in the player: that is how the real service
// behaves too).
#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringList>
#include <QVector>

namespace demo {

// ---------------------------------------------------------------- catalogue

// One song and the video variants it is offered in.
struct DemoSong {
    QString code;          // song code, digits only ("100001")
    QString title;         // as the catalogue holds it
    QString singer;
    QStringList variants;  // variant codes ("B0000", "B0101" ...), catalogue order
    int singerId = 0;      // the singer's page is artist.php?id=<singerId>

    bool hasVariant(QStringView type) const;
};

// A singer and its songs (indices into DemoCatalogue::songs, catalogue order).
struct DemoSinger {
    int id = 0;  // 1-based, in order of first appearance in the catalogue
    QString name;
    QVector<int> songs;
};

struct DemoCatalogue {
    QVector<DemoSong> songs;      // catalogue order = order of search hits
    QVector<DemoSinger> singers;  // singers[id - 1]
    QString error;                // why loading failed or lines were skipped; empty when clean

    const DemoSong* song(QStringView code) const;  // nullptr when unknown
    const DemoSinger* singer(int id) const;        // nullptr when unknown
    QVector<DemoSong> songsOf(int singerId) const; // empty for an unknown singer
};

// Catalogue text: UTF-8 lines "code TAB title TAB singer TAB variants", the
// variants separated by commas; blank lines and lines starting with "#" are
// skipped. Malformed lines (wrong column count, code not digits, duplicate
// code, unknown variant code, no variant) are skipped and noted in `error`.
DemoCatalogue ParseCatalogue(const QString& text);
// Reads and parses a file; a file that cannot be read gives an empty catalogue
// with `error` set.
DemoCatalogue LoadCatalogue(const QString& path);
// The catalogue bundled with the build: "velmora-demo-catalogue.tsv" beside the
// running program, else the file in the source tree.
QString BundledCataloguePath();

// ------------------------------------------------------------ variant codes

// "B" + group (00 plain, 01 ♪, 02 ♂, 03 ♀) + bit rate (00 600k, 01 1M, 02 300k).
QStringList AllVariantCodes();          // the twelve codes, B0000 .. B0302
bool IsVariantCode(QStringView type);
int VariantKbps(QStringView type);      // 600, 1000 or 300; 0 for unknown codes
QString VariantLabel(QStringView type); // e.g. "♪ 1M", "600k"

// ----------------------------------------------------------------- searching

enum class SearchField { Title, Singer };   // ken_c=1 / ken_c=2
enum class MatchMode { Prefix, Partial };   // keybord_flg=b / keybord_flg=k

constexpr int kHitsPerPage = 30;
constexpr int kMaxSingers = 200;  // a singer list page never holds more

// The search text of a request: each %XX is one byte, "+" is a space, every
// other byte stays as it is; the bytes are then read as CP932.
QString DecodeSearchText(QByteArrayView encoded);
// Percent-decoding alone (the bytes, before CP932); used for form bodies too.
QByteArray PercentDecode(QByteArrayView encoded);

// The form used for matching: NFKC (full-width ASCII to ASCII, half-width to
// full-width katakana), katakana to hiragana, ASCII lower case. So "ｱ", "ア"
// and "あ" match each other, and "ＬＯＶＥ" matches "love".
QString FoldForMatch(const QString& text);
bool Matches(const QString& candidate, const QString& text, MatchMode mode);

// Songs whose title matches, in catalogue order. Empty or blank text finds nothing.
QVector<DemoSong> SearchSongs(const DemoCatalogue& catalogue, const QString& text, MatchMode mode);
// Singers whose name matches, in catalogue order, at most kMaxSingers.
QVector<DemoSinger> SearchSingers(const DemoCatalogue& catalogue, const QString& text, MatchMode mode);

// The query of search_result.php. The player writes the search text raw apart
// from its own encoding ("&" and "=" included) and always follows it with
// "&more_search_flg=", so the text runs up to that key (or to the next "&"
// when the key is missing, as from a browser form in another order).
struct SearchQuery {
    bool hasText = false;     // keybord_name was present
    QString text;             // decoded search text
    SearchField field = SearchField::Title;
    MatchMode mode = MatchMode::Partial;  // anything but "b" is partial
    bool hasStart = false;    // start was present
    int start = 1;            // first hit to show, 1-based (at least 1)
};
SearchQuery ParseSearchQuery(QByteArrayView query);  // query without the "?"

// --------------------------------------------------------------------- pages

// Escapes &, <, > and " for HTML text and attribute values.
QString HtmlEscape(const QString& text);
// A short, stable hash of the text (32-bit FNV-1a over its UTF-8 bytes).
quint32 Fnv1a(const QString& text);

// The member path words, in the login browser's order of search.
QStringList MemberWords();  // nifty, yahoo, biglobe, so-net, free
bool IsMemberWord(QStringView word);
QString MemberCaption(QStringView member);  // e.g. "Yahoo!会員"

// A result page showing hits[start-1 .. start+28] (start is 1-based, like
// "?start=31"). Holds the banner "<b>COUNT</b>件がヒットしました", then TAB LF
// "<table", one row per song:
//   TAB TAB <tr bgcolor="#e0e0e0">
//   LF + 8 TABs  <td class="title">TITLE</td>
//   LF + 6 TABs  <td class="code">CODE</td>
//   LF + 6 TABs  <td class="singer">SINGER</td>
//   LF + 6 TABs  <td class="play"><table class="variants"><tr>
//                  <td><a href="streaming.php?code=CODE&amp;type=B0000">600k</a></td> ...
//                </tr></table></td>
// and a pager whose only "?start=" links are the previous page (when start > 1)
// and "search_result.php?start=" + (start + 30) exactly when more hits follow.
// No hits at all gives NoHitPage(). `heading` is plain text (escaped here).
QString ResultPage(const QVector<DemoSong>& hits, int start, const QString& heading);
// A page without the hit banner: "見つかりませんでした" style message.
QString NoHitPage(const QString& heading, const QString& message);
// The singer list: a table whose header cell is "アーティスト名</td>", one row
// per singer with <a href="artist.php?id=ID">NAME</a> and the song count, then
// "</table>". No singers gives NoHitPage().
QString SingerListPage(const QVector<DemoSinger>& singers, const QString& searchText);
// A song's streaming page. With `withLink` and a known song and variant it holds
//   <param name="src" value="DOWNLOADBASE/dl/CODE_TYPE.wmv">
// and an <a href> to the same address; otherwise no download address at all.
// downloadBase is e.g. "http://localhost:8931" (no trailing slash).
QString StreamingPage(const DemoSong* song, QStringView type, const QString& downloadBase,
                      bool withLink = true);
// The ranking order: songs by a fixed hash of their code, so it is stable and
// mixed. The page lists them until kRankingPlainLinks links of type B0000 have
// been written; songs without B0000 get a link to their first variant instead:
//   <a href="streaming.php?code=CODE&amp;type=B0000">TITLE</a>
constexpr int kRankingPlainLinks = 125;
QVector<DemoSong> RankingSongs(const DemoCatalogue& catalogue);
// The ranking page: a streaming link per song in ranking order, of the plain
// variant B0000 where the song has it. With `plain` false every song is listed
// with another variant instead (songs with B0000 alone are left out), so the
// page holds no "type=B0000" at all.
QString RankingPage(const DemoCatalogue& catalogue, bool plain = true);

// "/": the top page with the login form (user, password, member) posting to
// /login. `loggedInMember` non-empty adds a link to that member's page;
// `message` (plain text) is shown above the form, e.g. after a failed login.
QString TopPage(const QString& loggedInMember = {}, const QString& message = {});
// What a member path answers without a valid session: a login form with the
// member preselected, and no hit banner.
QString LoginRequiredPage(const QString& member);
// "/<member>/": logged in, with a small search form and the ranking link.
QString MemberTopPage(const QString& member, const QString& userName);
// Error pages (500, 404, 400 ...), plain text reason escaped here.
QString ErrorPage(int status, const QString& reason);
// The small body of a redirect answer: a link to `location`.
QString RedirectPage(const QString& location);

// --------------------------------------------------------------- downloads

// "/dl/CODE_TYPE.wmv"
QString DownloadPath(QStringView code, QStringView type);
// Accepts only "/dl/" + digits + "_" + a known variant code + ".wmv"; nothing
// else (no dots, slashes or escapes) gets through.
bool ParseDownloadPath(QStringView path, QString* code, QString* type);

}  // namespace demo
