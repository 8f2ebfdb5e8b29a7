#include "DemoPages.h"

#include "platform/Cp932.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSet>

#include <algorithm>

namespace demo {
namespace {

const QString kServiceName = QStringLiteral("ヴェルモラ カラオケ");

bool IsDigits(QStringView s) {
    if (s.isEmpty()) return false;
    for (QChar c : s)
        if (c < u'0' || c > u'9') return false;
    return true;
}

// Text the user typed, shown back on a page. Besides the HTML escapes, "?" is
// written as a character reference so that no typed text can ever look like a
// pager link ("?start=") to the player, which reads pages as plain text.
QString EchoText(const QString& text) {
    QString out = HtmlEscape(text);
    out.replace(u'?', QStringLiteral("&#63;"));
    return out;
}

const char kStyle[] =
    "body { font-family: sans-serif; margin: 0; background: #f4f4f8; color: #222; }\n"
    "#header { background: #2a3a7a; color: #fff; padding: 8px 16px; }\n"
    "#header h1 { font-size: 20px; margin: 0; display: inline; }\n"
    "#header a { color: #fff; }\n"
    "#header ul.nav { display: inline; margin-left: 24px; padding: 0; }\n"
    "#header ul.nav li { display: inline; margin-right: 12px; }\n"
    "#content { padding: 12px 16px; }\n"
    "#footer { color: #666; font-size: 12px; padding: 8px 16px; border-top: 1px solid #ccc; }\n"
    "table.result { border: 1px solid #999; }\n"
    "table.variants td { padding: 0 6px; }\n"
    "div.pager { margin: 8px 0; }\n"
    "p.hit b { color: #c00; }\n"
    "p.error { color: #c00; }\n";

// The search form of member pages; field names and order are the service's own,
// so a browser submits the same query as the player (text first).
QString SearchForm() {
    return QStringLiteral(
        "<form class=\"search\" action=\"search_result.php\" method=\"get\">\n"
        "<input type=\"text\" name=\"keybord_name\" value=\"\" size=\"30\">\n"
        "<input type=\"hidden\" name=\"more_search_flg\" value=\"m\">\n"
        "<label><input type=\"radio\" name=\"ken_c\" value=\"1\" checked>曲名</label>\n"
        "<label><input type=\"radio\" name=\"ken_c\" value=\"2\">歌手</label>\n"
        "<label><input type=\"radio\" name=\"keybord_flg\" value=\"b\" checked>前方一致</label>\n"
        "<label><input type=\"radio\" name=\"keybord_flg\" value=\"k\">部分一致</label>\n"
        "<input type=\"hidden\" name=\"year\" value=\"-\">\n"
        "<input type=\"submit\" value=\"検索\">\n"
        "</form>\n");
}

// Every page shares this frame. Member pages get the navigation (relative
// links, so they stay under the member path) and the search form.
QString Frame(const QString& title, const QString& body, bool memberPage) {
    QString page;
    page.reserve(body.size() + 2048);
    page += QStringLiteral(
        "<!DOCTYPE HTML PUBLIC \"-//W3C//DTD HTML 4.01 Transitional//EN\">\n"
        "<html lang=\"ja\">\n<head>\n"
        "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=Shift_JIS\">\n"
        "<title>");
    page += HtmlEscape(title) + QStringLiteral(" | ") + kServiceName;
    page += QStringLiteral("</title>\n<style type=\"text/css\">\n");
    page += QString::fromLatin1(kStyle);
    page += QStringLiteral("</style>\n</head>\n<body>\n<div id=\"header\">\n<h1><a href=\"/\">");
    page += kServiceName + QStringLiteral("</a></h1>\n");
    if (memberPage) {
        page += QStringLiteral(
            "<ul class=\"nav\">\n"
            "<li><a href=\"./\">会員トップ</a></li>\n"
            "<li><a href=\"ranking.php\">人気曲ランキング</a></li>\n"
            "<li><a href=\"/logout\">ログアウト</a></li>\n"
            "</ul>\n");
        page += SearchForm();
    }
    page += QStringLiteral("</div>\n<div id=\"content\">\n");
    page += body;
    page += QStringLiteral(
        "</div>\n<div id=\"footer\">\n"
        "ヴェルモラ カラオケ デモサービス　動画は試験用に自動生成されたものです。\n"
        "</div>\n</body>\n</html>\n");
    return page;
}

QString LoginForm(const QString& member) {
    QString form = QStringLiteral(
        "<form class=\"login\" action=\"/login\" method=\"post\">\n"
        "<table class=\"login\">\n"
        "<tr><td>ユーザー名</td><td><input type=\"text\" name=\"user\" size=\"24\"></td></tr>\n"
        "<tr><td>パスワード</td><td><input type=\"password\" name=\"password\" size=\"24\"></td></tr>\n"
        "<tr><td>会員種別</td><td><select name=\"member\">\n");
    // Shown in a friendlier order than the login browser's search order.
    const QStringList order = {QStringLiteral("free"), QStringLiteral("yahoo"), QStringLiteral("nifty"),
                               QStringLiteral("biglobe"), QStringLiteral("so-net")};
    const QString chosen = IsMemberWord(member) ? member : QStringLiteral("free");
    for (const QString& word : order) {
        form += QStringLiteral("<option value=\"") + word + u'"';
        if (word == chosen) form += QStringLiteral(" selected");
        form += u'>' + MemberCaption(word) + QStringLiteral("</option>\n");
    }
    form += QStringLiteral(
        "</select></td></tr>\n"
        "</table>\n"
        "<input type=\"submit\" value=\"ログイン\">\n"
        "</form>\n"
        "<p class=\"demoaccount\">デモ用アカウント　ユーザー名: <b>demo</b>　パスワード: <b>demo</b></p>\n");
    return form;
}

QString PagerLinks(int start, int total) {
    QString pager = QStringLiteral("<div class=\"pager\">\n");
    const int last = std::min(total, start - 1 + kHitsPerPage);
    // Only the previous and the next page are linked: the player tests
    // "?start=" + n as a plain substring, so a link to a later page (say 311)
    // would read as a link to 31. A previous page's number is always smaller
    // than the next one's and can never contain it.
    if (start > 1) {
        pager += QStringLiteral("<a href=\"search_result.php?start=%1\">&lt;&lt; 前の%2件</a>\n")
                     .arg(std::max(1, start - kHitsPerPage))
                     .arg(kHitsPerPage);
    }
    if (start <= total)
        pager += QStringLiteral("<span class=\"range\">%1～%2件目</span>\n").arg(start).arg(last);
    if (last < total) {
        pager += QStringLiteral("<a href=\"search_result.php?start=%1\">次の%2件 &gt;&gt;</a>\n")
                     .arg(start + kHitsPerPage)
                     .arg(kHitsPerPage);
    }
    pager += QStringLiteral("</div>\n");
    return pager;
}


}  // namespace

quint32 Fnv1a(const QString& text) {
    quint32 h = 2166136261u;
    for (char c : text.toUtf8()) {
        h ^= static_cast<unsigned char>(c);
        h *= 16777619u;
    }
    return h;
}

// ---------------------------------------------------------------- catalogue

bool DemoSong::hasVariant(QStringView type) const {
    for (const QString& v : variants)
        if (v == type) return true;
    return false;
}

const DemoSong* DemoCatalogue::song(QStringView code) const {
    for (const DemoSong& s : songs)
        if (s.code == code) return &s;
    return nullptr;
}

const DemoSinger* DemoCatalogue::singer(int id) const {
    if (id < 1 || id > singers.size()) return nullptr;
    return &singers[id - 1];
}

QVector<DemoSong> DemoCatalogue::songsOf(int singerId) const {
    QVector<DemoSong> out;
    if (const DemoSinger* s = singer(singerId))
        for (int index : s->songs) out.append(songs[index]);
    return out;
}

DemoCatalogue ParseCatalogue(const QString& text) {
    DemoCatalogue catalogue;
    QSet<QString> codes;
    QHash<QString, int> singerIds;
    QStringList problems;
    const QStringList lines = text.split(u'\n');
    for (int n = 0; n < lines.size(); ++n) {
        QString line = lines[n];
        if (line.endsWith(u'\r')) line.chop(1);
        if (line.trimmed().isEmpty() || line.startsWith(u'#')) continue;
        const QStringList cols = line.split(u'\t');
        auto skip = [&](const QString& why) {
            problems << QStringLiteral("line %1: %2").arg(n + 1).arg(why);
        };
        if (cols.size() != 4) {
            skip(QStringLiteral("expected 4 columns"));
            continue;
        }
        DemoSong song;
        song.code = cols[0].trimmed();
        song.title = cols[1];
        song.singer = cols[2];
        if (!IsDigits(song.code) || song.code.size() > 12) {
            skip(QStringLiteral("bad song code"));
            continue;
        }
        if (codes.contains(song.code)) {
            skip(QStringLiteral("duplicate song code"));
            continue;
        }
        if (song.title.isEmpty() || song.singer.isEmpty()) {
            skip(QStringLiteral("empty title or singer"));
            continue;
        }
        bool variantsOk = true;
        for (const QString& v : cols[3].split(u',', Qt::SkipEmptyParts)) {
            const QString code = v.trimmed();
            if (!IsVariantCode(code)) variantsOk = false;
            else if (!song.variants.contains(code)) song.variants.append(code);
        }
        if (!variantsOk || song.variants.isEmpty()) {
            skip(QStringLiteral("bad variant list"));
            continue;
        }
        int id = singerIds.value(song.singer, 0);
        if (id == 0) {
            id = catalogue.singers.size() + 1;
            singerIds.insert(song.singer, id);
            catalogue.singers.append(DemoSinger{id, song.singer, {}});
        }
        song.singerId = id;
        codes.insert(song.code);
        catalogue.singers[id - 1].songs.append(catalogue.songs.size());
        catalogue.songs.append(song);
    }
    if (!problems.isEmpty()) catalogue.error = problems.join(QStringLiteral("; "));
    return catalogue;
}

DemoCatalogue LoadCatalogue(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        DemoCatalogue empty;
        empty.error = QStringLiteral("cannot read %1: %2").arg(path, file.errorString());
        return empty;
    }
    // A catalogue is a few tens of kilobytes; refuse anything absurd.
    const QByteArray bytes = file.read(64 * 1024 * 1024);
    return ParseCatalogue(QString::fromUtf8(bytes));
}

QString BundledCataloguePath() {
    if (QCoreApplication::instance()) {
        const QString beside =
            QCoreApplication::applicationDirPath() + QStringLiteral("/velmora-demo-catalogue.tsv");
        if (QFileInfo::exists(beside)) return beside;
    }
    return QStringLiteral(VELMORA_DEMO_SOURCE_DIR "/catalogue.tsv");
}

// ------------------------------------------------------------ variant codes

QStringList AllVariantCodes() {
    QStringList out;
    for (const char* group : {"00", "01", "02", "03"})
        for (const char* rate : {"00", "01", "02"})
            out << QStringLiteral("B") + QLatin1String(group) + QLatin1String(rate);
    return out;
}

bool IsVariantCode(QStringView type) {
    if (type.size() != 5 || type[0] != u'B' || type[1] != u'0' || type[3] != u'0') return false;
    return type[2] >= u'0' && type[2] <= u'3' && type[4] >= u'0' && type[4] <= u'2';
}

int VariantKbps(QStringView type) {
    if (!IsVariantCode(type)) return 0;
    switch (type[4].unicode()) {
    case u'1': return 1000;
    case u'2': return 300;
    default: return 600;
    }
}

QString VariantLabel(QStringView type) {
    if (!IsVariantCode(type)) return type.toString();
    static const QString marks[] = {QString(), QStringLiteral("♪ "), QStringLiteral("♂ "),
                                    QStringLiteral("♀ ")};
    static const QString rates[] = {QStringLiteral("600k"), QStringLiteral("1M"), QStringLiteral("300k")};
    return marks[type[2].unicode() - u'0'] + rates[type[4].unicode() - u'0'];
}

// ----------------------------------------------------------------- searching

QByteArray PercentDecode(QByteArrayView encoded) {
    auto hex = [](char c) -> int {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        return -1;
    };
    QByteArray out;
    out.reserve(encoded.size());
    for (qsizetype i = 0; i < encoded.size(); ++i) {
        const char c = encoded[i];
        if (c == '+') {
            out += ' ';
        } else if (c == '%' && i + 2 < encoded.size() && hex(encoded[i + 1]) >= 0 && hex(encoded[i + 2]) >= 0) {
            out += static_cast<char>(hex(encoded[i + 1]) * 16 + hex(encoded[i + 2]));
            i += 2;
        } else {
            out += c;
        }
    }
    return out;
}

QString DecodeSearchText(QByteArrayView encoded) { return platform::FromCp932(PercentDecode(encoded)); }

QString FoldForMatch(const QString& text) {
    QString folded = text.normalized(QString::NormalizationForm_KC);
    for (QChar& c : folded) {
        const char16_t u = c.unicode();
        if (u >= 0x30A1 && u <= 0x30F6) c = QChar(char16_t(u - 0x60));        // katakana → hiragana
        else if (u == 0x30FD || u == 0x30FE) c = QChar(char16_t(u - 0x60));   // ヽヾ → ゝゞ
        else if (u >= u'A' && u <= u'Z') c = QChar(char16_t(u + 0x20));
    }
    return folded;
}

bool Matches(const QString& candidate, const QString& text, MatchMode mode) {
    const QString needle = FoldForMatch(text);
    if (needle.trimmed().isEmpty()) return false;
    const QString hay = FoldForMatch(candidate);
    return mode == MatchMode::Prefix ? hay.startsWith(needle) : hay.contains(needle);
}

QVector<DemoSong> SearchSongs(const DemoCatalogue& catalogue, const QString& text, MatchMode mode) {
    QVector<DemoSong> hits;
    const QString needle = FoldForMatch(text);
    if (needle.trimmed().isEmpty()) return hits;
    for (const DemoSong& song : catalogue.songs) {
        const QString hay = FoldForMatch(song.title);
        if (mode == MatchMode::Prefix ? hay.startsWith(needle) : hay.contains(needle)) hits.append(song);
    }
    return hits;
}

QVector<DemoSinger> SearchSingers(const DemoCatalogue& catalogue, const QString& text, MatchMode mode) {
    QVector<DemoSinger> hits;
    const QString needle = FoldForMatch(text);
    if (needle.trimmed().isEmpty()) return hits;
    for (const DemoSinger& singer : catalogue.singers) {
        if (hits.size() >= kMaxSingers) break;
        const QString hay = FoldForMatch(singer.name);
        if (mode == MatchMode::Prefix ? hay.startsWith(needle) : hay.contains(needle)) hits.append(singer);
    }
    return hits;
}

SearchQuery ParseSearchQuery(QByteArrayView query) {
    SearchQuery q;
    const QByteArray s = query.toByteArray();
    qsizetype key = -1;
    for (qsizetype from = 0; (from = s.indexOf("keybord_name=", from)) >= 0; ++from) {
        if (from == 0 || s[from - 1] == '&') {
            key = from;
            break;
        }
    }
    QByteArray rest = s;
    if (key >= 0) {
        const qsizetype valueStart = key + qsizetype(qstrlen("keybord_name="));
        qsizetype end = s.indexOf("&more_search_flg=", valueStart);
        if (end < 0) end = s.indexOf('&', valueStart);
        if (end < 0) end = s.size();
        q.hasText = true;
        q.text = DecodeSearchText(QByteArrayView(s).sliced(valueStart, end - valueStart));
        rest = s.left(key) + s.mid(end);
    }
    for (const QByteArray& part : rest.split('&')) {
        if (part.isEmpty()) continue;
        const qsizetype eq = part.indexOf('=');
        const QByteArray name = eq < 0 ? part : part.left(eq);
        const QByteArray value = eq < 0 ? QByteArray() : PercentDecode(part.mid(eq + 1));
        if (name == "ken_c") {
            q.field = value == "2" ? SearchField::Singer : SearchField::Title;
        } else if (name == "keybord_flg") {
            q.mode = value == "b" ? MatchMode::Prefix : MatchMode::Partial;
        } else if (name == "start") {
            bool ok = false;
            const int n = value.trimmed().toInt(&ok);
            q.hasStart = true;
            q.start = ok ? std::max(1, n) : 1;
        }
    }
    return q;
}

// --------------------------------------------------------------------- pages

QString HtmlEscape(const QString& text) {
    return text.toHtmlEscaped();
}

QStringList MemberWords() {
    return {QStringLiteral("nifty"), QStringLiteral("yahoo"), QStringLiteral("biglobe"),
            QStringLiteral("so-net"), QStringLiteral("free")};
}

bool IsMemberWord(QStringView word) {
    for (const QString& w : MemberWords())
        if (w == word) return true;
    return false;
}

QString MemberCaption(QStringView member) {
    if (member == u"nifty") return QStringLiteral("@nifty会員");
    if (member == u"yahoo") return QStringLiteral("Yahoo!会員");
    if (member == u"biglobe") return QStringLiteral("BIGLOBE会員");
    if (member == u"so-net") return QStringLiteral("So-net会員");
    return QStringLiteral("フリー会員");
}

QString NoHitPage(const QString& heading, const QString& message) {
    QString body = QStringLiteral("<h2>") + EchoText(heading) + QStringLiteral("</h2>\n");
    body += QStringLiteral("<p class=\"nohit\">") + EchoText(message) + QStringLiteral("</p>\n");
    return Frame(heading, body, true);
}

QString ResultPage(const QVector<DemoSong>& hits, int start, const QString& heading) {
    if (hits.isEmpty()) return NoHitPage(heading, QStringLiteral("該当する曲は見つかりませんでした。"));
    start = std::max(1, start);
    const int total = int(hits.size());
    const int first = start - 1;
    const int end = std::min(total, first + kHitsPerPage);

    QString body = QStringLiteral("<h2>") + EchoText(heading) + QStringLiteral("</h2>\n");
    body += QStringLiteral("<p class=\"hit\"><b>%1</b>件がヒットしました</p>\n").arg(total);
    const QString pager = PagerLinks(start, total);
    body += pager;
    // The scraper finds the table by the TAB LF before it.
    body += QStringLiteral(
        "\t\n<table class=\"result\" width=\"100%\" cellspacing=\"1\" cellpadding=\"4\">\n"
        "\t\t<tr class=\"head\" bgcolor=\"#c0c8e8\">\n"
        "\t\t\t<th>曲名</th>\n\t\t\t<th>曲番号</th>\n\t\t\t<th>歌手名</th>\n\t\t\t<th>再生</th>\n"
        "\t\t</tr>\n");
    for (int i = first; i < end; ++i) {
        const DemoSong& song = hits[i];
        body += QStringLiteral("\t\t<tr bgcolor=\"#e0e0e0\">\n");
        body += QStringLiteral("\t\t\t\t\t\t\t\t<td class=\"title\">") + HtmlEscape(song.title) +
                QStringLiteral("</td>\n");
        body += QStringLiteral("\t\t\t\t\t\t<td class=\"code\">") + song.code + QStringLiteral("</td>\n");
        body += QStringLiteral("\t\t\t\t\t\t<td class=\"singer\">") + HtmlEscape(song.singer) +
                QStringLiteral("</td>\n");
        body += QStringLiteral("\t\t\t\t\t\t<td class=\"play\"><table class=\"variants\"><tr>\n");
        for (const QString& type : song.variants) {
            body += QStringLiteral("\t\t\t\t\t\t\t<td><a href=\"streaming.php?code=") + song.code +
                    QStringLiteral("&amp;type=") + type + QStringLiteral("\">") + VariantLabel(type) +
                    QStringLiteral("</a></td>\n");
        }
        body += QStringLiteral("\t\t\t\t\t\t</tr></table></td>\n\t\t</tr>\n");
    }
    body += QStringLiteral("\t</table>\n");
    body += pager;
    return Frame(heading, body, true);
}

QString SingerListPage(const QVector<DemoSinger>& singers, const QString& searchText) {
    const QString heading = QStringLiteral("「") + searchText + QStringLiteral("」の歌手検索結果");
    if (singers.isEmpty()) return NoHitPage(heading, QStringLiteral("該当する歌手は見つかりませんでした。"));
    QString body = QStringLiteral("<h2>") + EchoText(heading) + QStringLiteral("</h2>\n");
    body += QStringLiteral("<p class=\"singers\">%1組の歌手が見つかりました。歌手名を選ぶと曲の一覧を表示します。</p>\n")
                .arg(singers.size());
    body += QStringLiteral(
        "<table class=\"artists\" cellspacing=\"1\" cellpadding=\"4\">\n"
        "<tr class=\"head\"><td class=\"head\">アーティスト名</td><td class=\"head\">曲数</td></tr>\n");
    for (const DemoSinger& singer : singers) {
        body += QStringLiteral("<tr><td><a href=\"artist.php?id=%1\">").arg(singer.id) + HtmlEscape(singer.name) +
                QStringLiteral("</a></td><td>%1曲</td></tr>\n").arg(singer.songs.size());
    }
    body += QStringLiteral("</table>\n");
    return Frame(heading, body, true);
}

QString StreamingPage(const DemoSong* song, QStringView type, const QString& downloadBase, bool withLink) {
    if (!song || !song->hasVariant(type)) {
        const QString heading = QStringLiteral("曲が見つかりません");
        return Frame(heading,
                     QStringLiteral("<h2>") + heading +
                         QStringLiteral("</h2>\n<p class=\"error\">指定された曲は配信されていません。</p>\n"),
                     true);
    }
    QString body = QStringLiteral("<h2>") + HtmlEscape(song->title) + QStringLiteral("</h2>\n");
    body += QStringLiteral("<p class=\"singer\">") + HtmlEscape(song->singer) + QStringLiteral("</p>\n");
    body += QStringLiteral("<p class=\"variant\">") + VariantLabel(type) + QStringLiteral("</p>\n");
    if (!withLink) {
        body += QStringLiteral("<p class=\"error\">ただいま混み合っています。しばらくしてからお試しください。</p>\n");
        return Frame(song->title, body, true);
    }
    const QString link = HtmlEscape(downloadBase + DownloadPath(song->code, type));
    body += QStringLiteral(
        "<div class=\"player\">\n"
        "<object id=\"MediaPlayer\" classid=\"CLSID:6BF52A52-394A-11d3-B153-00C04F79FAA6\" "
        "width=\"480\" height=\"360\">\n");
    body += QStringLiteral("<param name=\"src\" value=\"") + link + QStringLiteral("\">\n");
    body += QStringLiteral(
        "<param name=\"autoStart\" value=\"true\">\n"
        "<param name=\"uiMode\" value=\"full\">\n"
        "</object>\n</div>\n");
    body += QStringLiteral("<p class=\"download\"><a href=\"") + link +
            QStringLiteral("\">動画ファイルをダウンロード</a></p>\n");
    return Frame(song->title, body, true);
}

QVector<DemoSong> RankingSongs(const DemoCatalogue& catalogue) {
    QVector<int> order(catalogue.songs.size());
    for (int i = 0; i < order.size(); ++i) order[i] = i;
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
        return Fnv1a(catalogue.songs[a].code) < Fnv1a(catalogue.songs[b].code);
    });
    QVector<DemoSong> out;
    int plain = 0;
    for (int index : order) {
        if (plain >= kRankingPlainLinks) break;
        const DemoSong& song = catalogue.songs[index];
        if (song.hasVariant(u"B0000")) ++plain;
        out.append(song);
    }
    return out;
}

QString RankingPage(const DemoCatalogue& catalogue, bool plain) {
    const QString heading = QStringLiteral("人気曲ランキング");
    QString body = QStringLiteral("<h2>") + heading + QStringLiteral("</h2>\n<ol class=\"ranking\">\n");
    for (const DemoSong& song : RankingSongs(catalogue)) {
        QString type;
        if (plain && song.hasVariant(u"B0000")) {
            type = QStringLiteral("B0000");
        } else {
            for (const QString& variant : song.variants)
                if (variant != QLatin1String("B0000")) {
                    type = variant;
                    break;
                }
            if (type.isEmpty()) continue;
        }
        body += QStringLiteral("<li><a href=\"streaming.php?code=") + song.code + QStringLiteral("&amp;type=") +
                type + QStringLiteral("\">") + HtmlEscape(song.title) +
                QStringLiteral("</a> <a class=\"singer\" href=\"artist.php?id=%1\">").arg(song.singerId) +
                HtmlEscape(song.singer) + QStringLiteral("</a></li>\n");
    }
    body += QStringLiteral("</ol>\n");
    return Frame(heading, body, true);
}

QString TopPage(const QString& loggedInMember, const QString& message) {
    const QString heading = QStringLiteral("ログイン");
    QString body = QStringLiteral("<h2>") + heading + QStringLiteral("</h2>\n");
    if (IsMemberWord(loggedInMember)) {
        body += QStringLiteral("<p class=\"loggedin\">ログイン中です。<a href=\"/") + loggedInMember +
                QStringLiteral("/\">会員ページへ</a></p>\n");
    }
    if (!message.isEmpty()) body += QStringLiteral("<p class=\"error\">") + EchoText(message) + QStringLiteral("</p>\n");
    body += QStringLiteral("<p>ユーザー名とパスワードを入力し、会員種別を選んでください。</p>\n");
    body += LoginForm(QStringLiteral("free"));
    return Frame(heading, body, false);
}

QString LoginRequiredPage(const QString& member) {
    const QString heading = QStringLiteral("ログインしてください");
    QString body = QStringLiteral("<h2>") + heading + QStringLiteral("</h2>\n");
    body += QStringLiteral("<p>このページをご覧になるにはログインが必要です。</p>\n");
    body += LoginForm(member);
    return Frame(heading, body, false);
}

QString MemberTopPage(const QString& member, const QString& userName) {
    const QString heading = QStringLiteral("会員トップ");
    QString body = QStringLiteral("<h2>") + heading + QStringLiteral("</h2>\n");
    body += QStringLiteral("<p class=\"welcome\">ようこそ、") + EchoText(userName) +
            QStringLiteral("さん。ログインしています（") + MemberCaption(member) + QStringLiteral("）。</p>\n");
    body += QStringLiteral(
        "<p>上の検索窓から曲名または歌手名で検索できます。"
        "<a href=\"ranking.php\">人気曲ランキング</a>もご覧ください。</p>\n");
    return Frame(heading, body, true);
}

QString ErrorPage(int status, const QString& reason) {
    const QString heading = QStringLiteral("%1 %2").arg(status).arg(reason);
    QString body = QStringLiteral("<h2>") + EchoText(heading) + QStringLiteral("</h2>\n");
    body += QStringLiteral("<p class=\"error\">ただいまサービスをご利用いただけません。</p>\n");
    return Frame(heading, body, false);
}

QString RedirectPage(const QString& location) {
    const QString heading = QStringLiteral("移動しました");
    return Frame(heading,
                 QStringLiteral("<h2>") + heading + QStringLiteral("</h2>\n<p><a href=\"") + HtmlEscape(location) +
                     QStringLiteral("\">こちらへお進みください。</a></p>\n"),
                 false);
}

// --------------------------------------------------------------- downloads

QString DownloadPath(QStringView code, QStringView type) {
    return QStringLiteral("/dl/") + code.toString() + u'_' + type.toString() + QStringLiteral(".wmv");
}

bool ParseDownloadPath(QStringView path, QString* code, QString* type) {
    if (!path.startsWith(u"/dl/") || !path.endsWith(u".wmv")) return false;
    const QStringView name = path.sliced(4, path.size() - 8);
    const qsizetype underscore = name.indexOf(u'_');
    if (underscore < 1) return false;
    const QStringView c = name.first(underscore);
    const QStringView t = name.sliced(underscore + 1);
    if (!IsDigits(c) || c.size() > 12 || !IsVariantCode(t)) return false;
    if (code) *code = c.toString();
    if (type) *type = t.toString();
    return true;
}

}  // namespace demo
