#pragma once
// What the remote server keeps for one connection element of its socket
// array: who the peer is, the request text so far and how far it has been
// framed, where its one request stands, its deadline, and its answer as it
// goes out. A new connection on the element starts from a fresh record.
#include "remote/RequestFraming.h"
#include "remote/RequestParams.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QDeadlineTimer>
#include <QHostAddress>
#include <algorithm>

namespace remote {

// Element 0 listens; elements 1 to kLastElement carry one connection each.
inline constexpr int kLastElement = 255;
inline constexpr int kElementCount = kLastElement + 1;
// One peer address holds at most this many elements: a device that opens
// connections without end is refused beyond it, and the phones find room.
inline constexpr int kElementsPerPeer = 32;
// Requests whose action waits for the running one to return, at most; a
// request beyond them is answered with the page as it stands, nothing done.
inline constexpr int kWaitingRequests = 16;
// An answer goes to its socket a piece at a time as the peer takes it, so a
// peer that never reads holds one piece, not a copy of the page.
inline constexpr qsizetype kAnswerPiece = 32 * 1024;

// Where a connection's one request stands. From the moment it is framed, what
// the peer sends is read and dropped unframed, so no request of a connection
// runs inside another of the same connection.
enum class Stage {
    Receiving,  // framing what the peer sends
    Waiting,    // its action waits for the running remote action to return
    Handling,   // its action runs
    Done,       // answered, or left without an answer
};

struct Connection {
    QHostAddress peer;
    // Kept as bytes: a double-byte character may be split between two reads.
    QByteArray received;
    FrameScan scan;
    Stage stage = Stage::Receiving;
    RequestValues request;  // while it waits or is handled
    // An answer has been queued: the element closes once it has gone.
    bool closeAfterSend = false;
    // A connection that has not finished its request (or taken its answer) by
    // then is closed, so no peer can hold an element for ever. It does not run
    // while the request waits or is handled: that time is the server's, not
    // the peer's, and an answer gets its own time once it is queued.
    QDeadlineTimer deadline;
    // The answer: its head, and the page shared with every connection that
    // asked for the same state; `sent` bytes of the two have gone to the socket.
    QByteArray head;
    QByteArray page;
    qsizetype sent = 0;

    // Its request waits or acts: the element is not handed to another
    // connection until that has returned, even when the peer has left.
    bool Busy() const { return stage == Stage::Waiting || stage == Stage::Handling; }

    // The request text is done with (taken, or its connection gone).
    void ForgetRequest() {
        received.clear();
        scan = FrameScan();
    }
    void ForgetAnswer() {
        head.clear();
        page.clear();
        sent = 0;
    }

    bool AllSent() const { return sent >= head.size() + page.size(); }
    // The next piece of the answer, at most `most` bytes; empty once all has gone.
    QByteArray NextPiece(qsizetype most) {
        QByteArray piece;
        if (sent < head.size()) piece = head.sliced(sent, std::min(most, head.size() - sent));
        const qsizetype from = std::max<qsizetype>(0, sent + piece.size() - head.size());
        const qsizetype take = std::min(most - piece.size(), page.size() - from);
        if (take > 0) piece += QByteArrayView(page).sliced(from, take);
        sent += piece.size();
        return piece;
    }
};

}  // namespace remote
