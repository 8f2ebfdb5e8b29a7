// The remote server's framing on any bytes: never crashes, never claims more
// than it was given, always names the remote page, and the response it leads to
// declares exactly the length it carries.
#include "FuzzCheck.h"
#include "remote/RequestFraming.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArrayView received(data, static_cast<qsizetype>(size));
    remote::FramedRequest request;
    const remote::FrameStatus status = remote::FrameRequest(received, &request);
    if (static_cast<qsizetype>(size) > remote::kMaxRequestBytes) FUZZ_CHECK(status == remote::FrameStatus::TooLarge);
    if (status != remote::FrameStatus::Complete) return 0;
    FUZZ_CHECK(request.path.contains(QStringLiteral("karaoke.asp")));
    FUZZ_CHECK(request.params.size() <= static_cast<qsizetype>(size));
    FUZZ_CHECK(request.path.size() <= static_cast<qsizetype>(size) || request.path == QStringLiteral("/karaoke.asp"));

    const QByteArray response = remote::BuildResponse(request.params, QStringLiteral("Thu, 01 Jan 1970 00:00:00 GMT"));
    const qsizetype blank = response.indexOf("\r\n\r\n");
    FUZZ_CHECK(blank > 0);
    const qsizetype name = response.indexOf("Content-Length: ");
    FUZZ_CHECK(name > 0 && name < blank);
    const qsizetype end = response.indexOf("\r\n", name);
    const qint64 declared = response.mid(name + 16, end - name - 16).toLongLong();
    FUZZ_CHECK(declared == response.size() - blank - 4);
    return 0;
}
