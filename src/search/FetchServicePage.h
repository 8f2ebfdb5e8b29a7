#pragma once
// The one way a page of the karaoke service is fetched: send the GET with the
// service's header block on the caller's transfer control, wait for it while
// window events keep running, and read the page as text.
#include <QString>
#include <functional>
#include <optional>

namespace platform {
class Inet;
}

// The seven request header lines the service expects, in order, joined by
// CR LF, with no CR LF after the last one.
QString ServiceRequestHeaders();

enum class TimeoutRule {
    GiveUp,        // a time-out returns no page
    SendOnceMore,  // a time-out sends the request once more and reads what arrives
};

// Tested after every pass of the wait; true stops the wait (no page).
using AbortTest = std::function<bool()>;

// The wait: 100 passes of up to 100 polls (let events run, sleep 1 ms); a
// pass ends early once the transfer has ended, so a finished page costs one
// poll per remaining pass. A time-out is a last pass that ran all 100 polls.
inline constexpr int kWaitPasses = 100;
inline constexpr int kPollsPerPass = 100;
// The one read of a page: at most this many bytes.
inline constexpr int kPageChunkBytes = 100000;

// The page text, or nothing when the abort test stopped the wait, the rule
// gave up after a time-out, or another fetch on the same control replaced the
// request during the wait (its answer is not this request's page). No HTTP
// status is looked at: an error page is a page like any other.
std::optional<QString> FetchServicePage(platform::Inet* control, const QString& address,
                                        const AbortTest& abortTest, TimeoutRule rule);
