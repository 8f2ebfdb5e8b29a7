// The remote server's framing on any bytes: never crashes, never claims more
// than it was given, always names the remote page, and the response it leads to
// declares exactly the length it carries. Fed in pieces with its scan kept
// between them, it answers every piece as a fresh scan of the bytes so far.
// The check of who sends a request accepts a Host only when it names this
// machine (an address the system's own parser takes, localhost or its name),
// and a POST's Origin only when it is that host's.
#include "FuzzCheck.h"
#include "platform/Cp932.h"
#include "remote/RequestFraming.h"
#include "remote/SenderCheck.h"

#include <QHostAddress>

#include <algorithm>
#include <cstddef>
#include <cstdint>

namespace {

constexpr QByteArrayView kMachine("velmora-box");

// The name part of a Host value the check accepted, as the system reads it.
bool NamesThisMachine(const QByteArray& host) {
    QByteArray name = host;
    if (name.startsWith('[')) {
        name = name.mid(1, name.indexOf(']') - 1);
    } else if (const qsizetype colon = name.lastIndexOf(':'); colon >= 0) {
        const QByteArray port = name.mid(colon + 1);
        bool number = false;
        port.toUInt(&number);
        if (!number) return false;
        name.truncate(colon);
    }
    const QByteArray lower = name.toLower();
    return lower == "localhost" || lower == kMachine || QHostAddress().setAddress(QString::fromLatin1(name));
}

void CheckSender(const remote::FramedRequest& request) {
    const remote::Sender sender = remote::CheckSender(request, kMachine);
    if (sender != remote::Sender::Accepted) return;
    FUZZ_CHECK(request.hosts.size() <= 1);
    if (!request.hosts.isEmpty()) FUZZ_CHECK(NamesThisMachine(request.hosts.front()));
    if (request.post)
        for (const QByteArray& origin : request.origins)
            FUZZ_CHECK(!request.hosts.isEmpty() && origin.toLower() == "http://" + request.hosts.front().toLower());
}

void CheckPieces(QByteArrayView received, qsizetype piece) {
    remote::FrameScan scan;
    for (qsizetype end = 0; end < received.size();) {
        end = std::min(end + piece, received.size());
        remote::FramedRequest pieced, fresh;
        const remote::FrameStatus got = remote::FrameRequest(received.first(end), &pieced, scan);
        FUZZ_CHECK(got == remote::FrameRequest(received.first(end), &fresh));
        FUZZ_CHECK(pieced.path == fresh.path && pieced.params == fresh.params && pieced.served == fresh.served);
        if (got != remote::FrameStatus::Incomplete) return;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArrayView received(data, static_cast<qsizetype>(size));
    if (size > 0 && size <= 65536) CheckPieces(received, 1 + data[0] % 16);
    remote::FramedRequest request;
    const remote::FrameStatus status = remote::FrameRequest(received, &request);
    if (static_cast<qsizetype>(size) > remote::kMaxRequestBytes) FUZZ_CHECK(status == remote::FrameStatus::TooLarge);
    if (status != remote::FrameStatus::Complete) return 0;
    FUZZ_CHECK(request.path.contains(QStringLiteral("karaoke.asp")));
    FUZZ_CHECK(request.params.size() <= static_cast<qsizetype>(size));
    FUZZ_CHECK(request.path.size() <= static_cast<qsizetype>(size) || request.path == QStringLiteral("/karaoke.asp"));

    CheckSender(request);

    const QByteArray page = platform::ToCp932(request.params);
    const QByteArray response =
        remote::ResponseHead(remote::kStatusOk, page.size(), QStringLiteral("Thu, 01 Jan 1970 00:00:00 GMT")) + page;
    const qsizetype blank = response.indexOf("\r\n\r\n");
    FUZZ_CHECK(blank > 0);
    const qsizetype name = response.indexOf("Content-Length: ");
    FUZZ_CHECK(name > 0 && name < blank);
    const qsizetype end = response.indexOf("\r\n", name);
    const qint64 declared = response.mid(name + 16, end - name - 16).toLongLong();
    FUZZ_CHECK(declared == response.size() - blank - 4);
    return 0;
}
