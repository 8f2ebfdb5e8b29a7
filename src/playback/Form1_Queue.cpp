// Choosing a hit, the play queue and the Play/Skip label. Both handlers can
// start a song, and the song start lets other events run while it waits, so
// they take what they need out of the lists as values first and never hold a
// row number across a wait.
#include "mainwindow/ClickLabel.h"
#include "mainwindow/Form1.h"
#include "core/Shared.h"
#include "platform/DoEvents.h"
#include "platform/MoviePlayer.h"
#include "player/Form2.h"
#include "player/Slider.h"
#include "search/ResultPage.h"

#include <QCursor>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>

namespace {

void StopPlayer(Form1* main) {
    if (Form2* player = main->form2()) player->MoviePlayer1->Stop();
}

}  // namespace

bool Form1::AppendToQueue(const QString& line, const QString& link) {
    // The queue holds 501 songs; a further hit is left out. Nothing is shown:
    // the keypad and the remote page choose hits too, and a message box would
    // hold them up until someone at the screen closed it.
    const int count = List2->count();
    if (count > kQueueCodesMax) return false;
    if (QueueCodes.size() <= count) QueueCodes.resize(kQueueCodesMax + 1);
    List2->addItem(line);
    QueueCodes[count] = link;
    return true;
}

bool Form1::TakeQueueHead() {
    const int count = List2->count();
    if (count == 0) return false;
    Text2->setText(List2->item(0)->text());
    CurrentCode = QueueCodes.value(0);
    for (int i = 1; i < count && i < QueueCodes.size(); ++i) QueueCodes[i - 1] = QueueCodes[i];
    delete List2->takeItem(0);
    return true;
}

// A random song plays, or a run is under way that has not given way yet (one
// still loading the ranking has not set RandomPlaying).
bool Form1::RandomPlayInEffect() const {
    return RandomPlaying || RandomRunLive();
}

// Random play gives way at once to a song the user chooses: its song stops,
// and a run under way ends at its next look at SkipRequest, whatever stage it
// is in (the ranking, the song page, the first attempt or the retry), so it
// takes nothing back from the chosen song. What its retry buffers is nothing
// the user waits for, so the chosen song starts now.
void Form1::LeaveRandomPlay() {
    StopPlayer(this);
    RandomPlaying = false;
    Slider1->show();
    SkipRequest = true;
    if (m_RandomRetrying) {
        m_RandomRetrying = false;
        Buffering = false;
    }
    WaitWithEvents(100, 1);
    PlayBusy = 0;
}

void Form1::List1_Click() {
    if (m_KeypadMoving) return;
    if (const QListWidgetItem* current = List1->currentItem(); current && current->text() == resultpage::kNoHitLine) return;

    if (RandomPlayInEffect()) LeaveRandomPlay();

    // The last selected line is the choice; read after the wait above, and
    // taken as text so that nothing later depends on the row.
    int chosen = -1;
    for (int row = 0; row < List1->count(); ++row)
        if (List1->item(row)->isSelected()) chosen = row;
    // With no line selected there is nothing to choose (the old scan fell back
    // to the first line, which the user never picked).
    if (chosen < 0) return;
    const QString line = List1->item(chosen)->text();
    const QString link = ResultCodes.value(chosen);

    if (PlayBusy == 0 && !Buffering) {
        if (Text2->text().isEmpty()) {
            Text2->setText(line);
            CurrentCode = link;
        } else {
            AppendToQueue(line, link);
        }
        Command1_Click();
    } else {
        AppendToQueue(line, link);
    }

    PlaceAtDesignSize();
}

void Form1::Label6_Click() {
    Label6->Flash(300);

    // A song to start while random play is in effect: random play gives way
    // first, so that the song is neither taken back by a run under way nor
    // judged as a random song at its end. With nothing to start, Play/Skip
    // only stops the random song and leaves random play in effect.
    if (RandomPlayInEffect() && (!Text2->text().isEmpty() || List2->count() > 0))
        LeaveRandomPlay();
    if (!Text2->text().isEmpty() && PlayBusy == 0 && !Buffering) {
        Command1_Click();
        return;
    }
    if (List2->count() > 0) {
        StopPlayer(this);
        SkipRequest = true;
        WaitWithEvents(10, 10);
        // The end of a song may have taken the head meanwhile; the start still runs.
        TakeQueueHead();
        Command1_Click();
        return;
    }
    StopPlayer(this);
    Text2->clear();
    SkipRequest = true;
    WaitWithEvents(10, 10);
}

void Form1::List2_MouseUp(int Button) {
    if (Button != 2) return;
    MPop1->popup(QCursor::pos());
}

void Form1::MDelete_Click() {
    const int k = List2->currentRow();
    const int count = List2->count();
    if (k < 0 || k >= count) return;
    for (int i = k + 1; i < count && i < QueueCodes.size(); ++i) QueueCodes[i - 1] = QueueCodes[i];
    delete List2->takeItem(k);
    List2->update();
}
