#pragma once
// What the remote server keeps for one connection element of its socket
// array: the request text so far and how far it has been framed, whether the
// element closes once its answer has gone, its deadline, and whether one of
// its requests is being handled.
#include "remote/RequestFraming.h"

#include <QByteArray>
#include <QDeadlineTimer>

namespace remote {

// Element 0 listens; elements 1 to kLastElement carry one connection each.
inline constexpr int kLastElement = 255;
inline constexpr int kElementCount = kLastElement + 1;

struct Connection {
    // Kept as bytes: a double-byte character may be split between two reads.
    QByteArray received;
    FrameScan scan;
    // An answer has been queued: the element closes once it has gone, and
    // what the peer sends after it is read and dropped, so a peer that never
    // reads holds one answer, not one more for each request it repeats.
    bool closeAfterSend = false;
    // A connection that has not finished its request (or taken its answer) by
    // then is closed, so no peer can hold an element for ever.
    QDeadlineTimer deadline;
    // Requests of this connection being handled now: an action that waits lets
    // the next request of the same element be handled inside it.
    int handling = 0;

    // The request text is done with (taken, or its connection gone).
    void ForgetRequest() {
        received.clear();
        scan = FrameScan();
    }
};

}  // namespace remote
