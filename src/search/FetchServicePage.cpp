#include "search/FetchServicePage.h"

#include "core/Config.h"
#include "platform/DoEvents.h"
#include "platform/Inet.h"

#include <QPointer>

QString ServiceRequestHeaders() {
    return QStringLiteral("Accept: text/html, application/xhtml+xml, */*\r\n"
                          "Accept-Language: ja-JP\r\n"
                          "User-Agent: Mozilla/5.0 (Windows NT 6.1; Trident/7.0; rv:11.0) like Gecko\r\n"
                          "Accept-Encoding: gzip, deflate\r\n"
                          "Host: ") +
           ServiceHost() + QStringLiteral("\r\nDNT: 1\r\nConnection: Keep-Alive");
}

namespace {

enum class WaitEnd { Done, Aborted, TimedOut, Replaced };

// The control can go away with its window while events run; the wait then
// ends as if stopped. Callers share their control with fetches that run
// inside their wait (a newer song start on the same control), so the wait
// also ends once its request has been replaced by another: what the control
// holds from then on is not this request's answer.
WaitEnd SendAndWait(const QPointer<platform::Inet>& control, const QString& address, const AbortTest& abortTest) {
    control->Cancel();
    DoEvents();
    if (!control) return WaitEnd::Aborted;
    control->setRequestTimeout(0);
    control->Execute(address, QStringLiteral("GET"), QString(), ServiceRequestHeaders());
    const quint64 request = control->RequestSerial();
    const auto replaced = [&] { return control->RequestSerial() != request; };

    int polls = 0;
    for (int pass = 0; pass < kWaitPasses; ++pass) {
        polls = 0;
        for (;;) {
            DoEvents();
            SleepMs(1);
            if (++polls == kPollsPerPass) break;
            if (!control || replaced() || !control->StillExecuting()) break;
        }
        if (!control || (abortTest && abortTest())) return WaitEnd::Aborted;
        if (replaced()) return WaitEnd::Replaced;
    }
    return polls == kPollsPerPass ? WaitEnd::TimedOut : WaitEnd::Done;
}

}  // namespace

std::optional<QString> FetchServicePage(platform::Inet* inet, const QString& address,
                                        const AbortTest& abortTest, TimeoutRule rule) {
    const QPointer<platform::Inet> control(inet);
    if (!control) return std::nullopt;
    WaitEnd end = SendAndWait(control, address, abortTest);
    if (end == WaitEnd::TimedOut && rule == TimeoutRule::SendOnceMore) {
        // Once more without the abort test, and read whatever has arrived.
        end = SendAndWait(control, address, AbortTest());
        if (end == WaitEnd::TimedOut) end = WaitEnd::Done;
    }
    if (end == WaitEnd::Replaced) return std::nullopt;  // the control is another fetch's now
    if (end != WaitEnd::Done) {
        if (control) control->Cancel();
        return std::nullopt;
    }
    QString page = control->GetChunk(kPageChunkBytes);
    control->Cancel();
    return page;
}
