// The remote page's actions on the windows: the same handlers a local click
// runs, except that remote typing and "Clear" change the search box directly.
// And the page for what the windows show, from the page cache.
#include "core/Shared.h"
#include "mainwindow/Form1.h"
#include "player/Form2.h"
#include "remote/PageCache.h"
#include "remote/modWebPages.h"

#include <QAbstractItemModel>
#include <QLineEdit>
#include <QListWidget>
#include <QRadioButton>

namespace {

QStringList LinesOf(const QListWidget* list) {
    QStringList lines;
    lines.reserve(list->count());
    for (int row = 0; row < list->count(); ++row) lines.append(list->item(row)->text());
    return lines;
}

}  // namespace

namespace modWebPages {

void RunRemoteAction(Form1& form, QString ButtonValue, QString R1Value, QString R2Value, QString S1Value) {
    // 1. typing, "Clear" or the search (with the options as they were)
    QString typed;
    switch (TypingFor(ButtonValue, &typed)) {
    case Typing::Clear:
        RemoteSearchText.clear();
        form.Text1->setText(QString());
        break;
    case Typing::Search: form.Command18_Click(1); break;
    case Typing::Type:
        typed = TypedWithinBound(RemoteSearchText, typed);
        RemoteSearchText += typed;
        form.Text1->setText(form.Text1->text() + typed);
        break;
    case Typing::Nothing: break;
    }
    // 2-3. the options
    if (R1Value == QLatin1String("V1"))
        form.Option1[0]->setChecked(true);
    else if (R1Value == QLatin1String("V2"))
        form.Option1[1]->setChecked(true);
    if (R2Value == QLatin1String("V1"))
        form.Option2[0]->setChecked(true);
    else if (R2Value == QLatin1String("V2"))
        form.Option2[1]->setChecked(true);
    // 4. the chosen hit and/or Play/Skip
    if (ButtonValue == QStringLiteral("追加/Play/Skip")) {
        if (!S1Value.isEmpty()) {
            for (int row = 0; row < form.List1->count(); ++row) {
                if (form.List1->item(row)->text() != S1Value) continue;
                // Selecting a line in code raises no click, so the hit choice is called.
                form.List1->setCurrentRow(row, QItemSelectionModel::ClearAndSelect);
                form.List1_Click();
                break;
            }
            if (PlayBusy == 0 && !Buffering) form.Label6_Click();
        } else {
            form.Label6_Click();
        }
    }
    // 5. the key
    if (Form2* player = form.form2()) {
        if (ButtonValue == QStringLiteral("▲"))
            player->Command1_Click(2);
        else if (ButtonValue == QStringLiteral("音程±0"))
            player->Command1_Click(1);
        else if (ButtonValue == QStringLiteral("▼"))
            player->Command1_Click(0);
    }
}

}  // namespace modWebPages

// The lists are read again only after they changed: a page asked for by many
// peers while they stay as they are costs no pass over their lines.
void Form1::WatchRemotePageLists() {
    for (const QListWidget* list : {List1, List2}) {
        const QAbstractItemModel* model = list->model();
        const auto changed = [this] { m_PageListsChanged = true; };
        connect(model, &QAbstractItemModel::rowsInserted, this, changed);
        connect(model, &QAbstractItemModel::rowsRemoved, this, changed);
        connect(model, &QAbstractItemModel::rowsMoved, this, changed);
        connect(model, &QAbstractItemModel::dataChanged, this, changed);
        connect(model, &QAbstractItemModel::layoutChanged, this, changed);
        connect(model, &QAbstractItemModel::modelReset, this, changed);
    }
    m_PageListsChanged = true;
}

QByteArray Form1::RemotePageBytes() {
    if (m_PageListsChanged) {
        m_PageHits = LinesOf(List1);
        m_PageQueue = LinesOf(List2);
        m_PageListsChanged = false;
    }
    modWebPages::RemotePageState state;
    state.kanaMode = RemoteKanaMode;
    state.searchText = RemoteSearchText;
    state.titleSearch = Option1[0]->isChecked();
    state.prefixMatch = Option2[0]->isChecked();
    state.hits = m_PageHits;
    state.nextSong = Text2->text();
    state.queue = m_PageQueue;
    return m_PageCache->Page(state);
}
