#pragma once
// The steps that the song start and random play share while a download fills
// the buffer: ending the downloader, the player window's connecting display,
// the connect wait and the buffer poll. The waits let events run; `givenUp`
// is asked after every wait and ends the wait when it answers true.
#include <QString>
#include <QtGlobal>
#include <functional>

class Form2;

namespace downloadwait {

inline constexpr int kStallPolls = 60;  // 60 polls 200 ms apart without growth: a stall

using GivenUp = std::function<bool()>;
using Caption = std::function<QString(qint64 percent)>;

// Ends the running downloader and pauses 1 s without letting events run, so
// that the old writer is gone before the next one starts.
void EndDownloaderAndPause();

// Video hidden; the message label right of the loading animation, centred
// vertically, shown with `text`; the animation shown.
void ShowConnecting(Form2* player, const QString& text);

// The message label emptied. An empty one is left as it is: clearing repaints,
// and every repaint of the player window composes the whole window with the
// video, which at a song start holds up the first frame.
void ClearMessage(Form2* player);

// Message label emptied, animation hidden, video shown.
void ShowVideo(Form2* player);

// 50 x (events, 10 ms); false when `givenUp` ended it.
bool ConnectWait(const GivenUp& givenUp);

struct Poll {
    qint64 length = 0;  // as last read; 0 until the file was read once
    qint64 before = 0;  // read by the poll before
    int stalls = 0;     // polls since the length last grew
};

// Polls the growing file every 200 ms, showing `text` of the percentage,
// until it holds more than BufferMB MB, its downloader has ended with all it
// was sent, or it has not grown for kStallPolls polls (counted afresh at every
// call; the lengths carry over); false when `givenUp` ended it. An ended
// download that the player cannot play leaves with the stall count of a stall.
bool BufferLoop(Form2* player, const QString& target, Poll& poll, const Caption& text, const GivenUp& givenUp);

}  // namespace downloadwait
