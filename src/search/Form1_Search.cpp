// The catalogue search: the request for the first result page, the result
// pages with their pager, and the singer search. The page reading itself is in
// ResultPage / ArtistPage; this file applies it to the result list.
#include "core/Config.h"
#include "mainwindow/Form1.h"
#include "core/Shared.h"
#include "core/modIniEdit.h"
#include "platform/Inet.h"
#include "search/ArtistPage.h"
#include "search/FetchServicePage.h"
#include "search/ResultPage.h"
#include "search/SearchRequest.h"

#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QRadioButton>

#include <algorithm>

namespace {

// The result list's lines are indexed into ResultCodes, which ends at
// kResultCodesMax: lines beyond it would have no link, so none is added.
bool ListFull(const QListWidget* list) {
    return list->count() > kResultCodesMax;
}

}  // namespace

void Form1::Command18_Click(int) {
    // Each search has a number; a search that a newer one interrupted during a
    // wait finds the number changed and ends without touching the new list.
    const int generation = ++m_SearchGeneration;
    const QPointer<Form1> self(this);

    txtDummy->setFocus(Qt::OtherFocusReason);
    List1->clear();
    Inet1->Cancel();
    Inet2->Cancel();
    Inet3->Cancel();

    const bool titleSearch = Option1[0]->isChecked();
    const bool prefixMatch = Option2[0]->isChecked();
    if (MemberPath.isEmpty()) MemberPath = ReadIni(QStringLiteral("Payment"), QStringLiteral("Member"));
    if (MemberPath.isEmpty()) MemberPath = QStringLiteral("free");

    const QString address =
        searchrequest::SearchAddress(ServiceBaseUrl(), MemberPath, Text1->text(), titleSearch, prefixMatch);
    const std::optional<QString> page = FetchServicePage(Inet1, address, AbortTest(), TimeoutRule::GiveUp);
    if (!self || !page || generation != m_SearchGeneration) return;

    // The option may have changed during the wait: the one selected now decides.
    if (Option1[0]->isChecked())
        ParseSongList(*page, 0);
    else
        ParseArtistList(*page);
}

void Form1::ParseSongList(const QString& page, int fromArtist) {
    const int generation = m_SearchGeneration;
    const QPointer<Form1> self(this);
    m_SearchCancel = false;
    const QString preference = ReadIni(QStringLiteral("bitrate"), QStringLiteral("priority"));

    // Appends a page's lines, all at once so the list lays itself out once per
    // page; false once the list can take no more.
    auto append = [this](const QVector<resultpage::SearchHit>& hits) {
        const int first = List1->count();
        const int room = std::max(0, kResultCodesMax + 1 - first);
        const int count = std::min(room, int(hits.size()));
        if (ResultCodes.size() < kResultCodesMax + 1) ResultCodes.resize(kResultCodesMax + 1);
        QStringList lines;
        lines.reserve(count);
        for (int i = 0; i < count; ++i) {
            lines.append(hits[i].line);
            ResultCodes[first + i] = hits[i].link;
        }
        List1->addItems(lines);
        return !ListFull(List1);
    };

    resultpage::PageRead read = resultpage::ReadResultPage(page, preference, 0);
    if (!read.banner) {
        if (fromArtist == 0 && !ListFull(List1)) List1->addItem(resultpage::kNoHitLine.toString());
        return;
    }
    bool room = append(read.hits);

    const auto stop = [this, self, generation] {
        return !self || m_SearchCancel || m_SearchGeneration != generation;
    };
    QString last = page;
    for (int start = resultpage::kFirstFurtherStart; start <= resultpage::kLastFurtherStart && room;
         start += resultpage::kHitsPerPage) {
        if (!resultpage::LinksToStart(last, start)) break;
        const std::optional<QString> next =
            FetchServicePage(Inet3, searchrequest::FurtherPageAddress(ServiceBaseUrl(), MemberPath, start), stop,
                             TimeoutRule::GiveUp);
        if (!self || !next || generation != m_SearchGeneration) return;
        read = resultpage::ReadResultPage(*next, preference, read.nextRow);
        if (!read.banner) break;
        room = append(read.hits);
        last = *next;
    }
}

void Form1::ParseArtistList(const QString& page) {
    const int generation = m_SearchGeneration;
    const QPointer<Form1> self(this);
    m_SearchCancel = false;

    const QStringList links = artistpage::SingerLinks(page);
    if (links.isEmpty()) {
        if (!ListFull(List1)) List1->addItem(resultpage::kNoHitLine.toString());
        return;
    }
    const auto stop = [this, self, generation] {
        return !self || m_SearchCancel || m_SearchGeneration != generation;
    };
    for (const QString& link : links) {
        if (ListFull(List1)) return;
        const std::optional<QString> singerPage =
            FetchServicePage(Inet3, searchrequest::SingerPageAddress(ServiceBaseUrl(), MemberPath, link), stop,
                             TimeoutRule::GiveUp);
        if (!self || !singerPage || generation != m_SearchGeneration) return;
        ParseSongList(*singerPage, 1);
        if (!self || generation != m_SearchGeneration) return;
    }
}
