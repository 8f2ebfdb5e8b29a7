// The request-head writer on any values: whatever the method, target, host,
// header block, cookies or address hold, every line of the head is free of
// CR, LF, NUL and every other control byte but TAB, the head ends at its one
// blank line, and a cookie with a control byte never reaches it.
//
// Input: fields separated by 0xFF bytes: address, method, target, host,
// header block (CP932), then cookie names and values in turns.
#include "FuzzCheck.h"
#include "platform/Cp932.h"
#include "platform/HttpRequestHead.h"

#include <cstddef>
#include <cstdint>

namespace {

void CheckHead(const QByteArray& head) {
    FUZZ_CHECK(head.endsWith("\r\n\r\n"));
    FUZZ_CHECK(head.indexOf("\r\n\r\n") == head.size() - 4);
    const QList<QByteArray> lines = head.chopped(4).split('\n');
    for (qsizetype i = 0; i < lines.size(); ++i) {
        QByteArray line = lines[i];
        if (i + 1 < lines.size()) {
            FUZZ_CHECK(line.endsWith('\r'));
            line.chop(1);
        }
        FUZZ_CHECK(!line.isEmpty());
        for (const char c : line) {
            const auto b = static_cast<unsigned char>(c);
            FUZZ_CHECK((b >= 0x20 && b != 0x7F) || c == '\t');
        }
        if (i > 0) FUZZ_CHECK(line.indexOf(':') > 0);
    }
    // The request line: method, target, version, with no blank inside a word.
    const QList<QByteArray> words = lines[0].chopped(lines.size() > 1 ? 1 : 0).split(' ');
    FUZZ_CHECK(words.size() == 3 && words[2] == "HTTP/1.1");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QList<QByteArray> fields =
        QByteArray(reinterpret_cast<const char*>(data), qsizetype(size)).split(char(0xFF));
    platform::RequestHeadParts parts;
    parts.method = fields.value(1);
    parts.target = fields.value(2);
    parts.host = QString::fromLatin1(fields.value(3));
    parts.headers = platform::FromCp932(fields.value(4));
    for (qsizetype i = 5; i + 1 < fields.size(); i += 2) parts.cookies.append({fields[i], fields[i + 1]});
    parts.payloadSize = qsizetype(size % 3);
    CheckHead(platform::WriteRequestHead(parts));

    // A target made from an address: the request line carries no byte that
    // cannot stand there literally, and the head stays sound.
    const platform::RequestTarget target = platform::ParseRequestTarget(platform::FromCp932(fields.value(0)));
    if (target.ok) {
        FUZZ_CHECK(target.path.startsWith('/'));
        for (const char c : target.path) {
            const auto b = static_cast<unsigned char>(c);
            FUZZ_CHECK(b > 0x20 && b < 0x7F);
        }
        parts.target = target.path;
        parts.host = platform::HostLine(target);
        CheckHead(platform::WriteRequestHead(parts));
    }
    return 0;
}
