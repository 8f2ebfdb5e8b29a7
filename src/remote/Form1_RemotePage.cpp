// The remote page's actions on the windows: the same handlers a local click
// runs, except that remote typing and "Clear" change the search box directly.
// Then the page is built from what the windows show once the action is done.
#include "core/Shared.h"
#include "mainwindow/Form1.h"
#include "player/Form2.h"
#include "remote/modWebPages.h"

#include <QLineEdit>
#include <QListWidget>
#include <QRadioButton>

namespace modWebPages {

QString BuildRemotePage(Form1& form, bool KanaMode, QString ButtonValue, QString R1Value, QString R2Value,
                        QString S1Value) {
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

    // The page, from the windows as they are now.
    RemotePageState state;
    state.kanaMode = KanaMode;
    state.searchText = RemoteSearchText;
    state.titleSearch = form.Option1[0]->isChecked();
    state.prefixMatch = form.Option2[0]->isChecked();
    state.hits.reserve(form.List1->count());
    for (int row = 0; row < form.List1->count(); ++row) state.hits.append(form.List1->item(row)->text());
    state.nextSong = form.Text2->text();
    for (int row = 0; row < form.List2->count(); ++row) state.queue.append(form.List2->item(row)->text());
    return RemotePage(state);
}

}  // namespace modWebPages
