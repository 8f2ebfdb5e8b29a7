// The HTTP response reader on any bytes: never crashes, keeps within its
// bounds, and reads a response fed in pieces exactly as the same response fed
// whole, wherever the pieces are cut.
//
// Input: a flags byte (bit 0: answer to HEAD, bit 1: the connection ends
// after the bytes), a byte for the head bound, one for the body and line
// bounds, a seed for the cut points, then the response's bytes.
#include "FuzzCheck.h"
#include "platform/HttpReader.h"

#include <cstddef>
#include <cstdint>

namespace {

struct Result {
    platform::HttpReader::State state;
    bool headDone;
    int status;
    QList<QPair<QByteArray, QByteArray>> headers;
    QByteArray body;
    bool bodyFull;

    bool operator==(const Result&) const = default;
};

Result Read(QByteArrayView bytes, bool headRequest, bool close, const platform::HttpReaderLimits& limits,
            uint32_t seed, qsizetype maxPiece) {
    platform::HttpReader reader(headRequest, limits);
    uint32_t lcg = seed;
    for (qsizetype at = 0; at < bytes.size();) {
        lcg = lcg * 1664525u + 1013904223u;
        const qsizetype n = std::min<qsizetype>(1 + qsizetype((lcg >> 8) % uint32_t(maxPiece)), bytes.size() - at);
        reader.Feed(bytes.sliced(at, n));
        at += n;
    }
    if (close) reader.Close();
    FUZZ_CHECK(reader.body().size() <= limits.body);
    FUZZ_CHECK(reader.bodyFull() == (reader.body().size() >= limits.body));
    qsizetype headBytes = 0;
    for (const auto& [name, value] : reader.headers()) headBytes += name.size() + value.size();
    FUZZ_CHECK(headBytes <= limits.head);
    FUZZ_CHECK(reader.headSearchWork() <= 4 * bytes.size() + 8);  // linear however it is cut
    return {reader.state(), reader.headDone(), reader.status(), reader.headers(), reader.body(), reader.bodyFull()};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 4) return 0;
    const bool headRequest = data[0] & 1;
    const bool close = data[0] & 2;
    platform::HttpReaderLimits limits;
    if (data[1] != 0xFF) limits.head = 32 + qsizetype(data[1]) * 64;
    if (data[2] != 0xFF) {
        limits.body = qsizetype(16) << (data[2] & 15);
        limits.line = 4 + qsizetype(data[2] >> 4) * 16;
    }
    const uint32_t seed = data[3];
    const QByteArrayView bytes(reinterpret_cast<const char*>(data + 4), qsizetype(size - 4));

    const Result whole = Read(bytes, headRequest, close, limits, seed, bytes.size() + 1);
    FUZZ_CHECK(Read(bytes, headRequest, close, limits, seed, 1) == whole);
    FUZZ_CHECK(Read(bytes, headRequest, close, limits, seed, 2 + seed % 64) == whole);
    FUZZ_CHECK(Read(bytes, headRequest, close, limits, seed * 7919u, 1 + seed * 31 % 4096) == whole);
    return 0;
}
