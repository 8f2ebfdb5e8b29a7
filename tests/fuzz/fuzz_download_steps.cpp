// The downloader's readers and decisions on any input: a response head read
// line by line, a Content-Range value, the partial kept on disk, a link and
// two origins. Whatever they hold, a range read is ordered and inside its
// total; a plan to write, keep or follow rests on the answer that allows it;
// "done" means the announced total was reached; an encoded link holds only
// URL characters and escapes and stays as it is when encoded again; and a
// redirect is never judged the same service on another host.
//
// Input: fields separated by 0xFF bytes: the head's lines (LF-separated), the
// partial's length, total and validator, a link, then two origins as scheme,
// host and port fields each.
#include "DownloadSteps.h"
#include "FuzzCheck.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace {

std::vector<std::string_view> Fields(std::string_view input) {
    std::vector<std::string_view> fields;
    for (size_t at = 0;;) {
        const size_t end = input.find('\xFF', at);
        fields.push_back(input.substr(at, end == std::string_view::npos ? std::string_view::npos : end - at));
        if (end == std::string_view::npos) return fields;
        at = end + 1;
    }
}

bool IsHex(char c) {
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f');
}

void CheckRange(const std::optional<fennix::ContentRange>& range) {
    if (!range) return;
    FUZZ_CHECK(range->first.has_value() == range->last.has_value());
    FUZZ_CHECK(range->first || range->total);
    if (range->first) FUZZ_CHECK(*range->first >= 0 && *range->first <= *range->last);
    if (range->first && range->total) FUZZ_CHECK(*range->last < *range->total);
}

void CheckLink(std::string_view link) {
    const std::string encoded = fennix::EncodeLink(link);
    FUZZ_CHECK(encoded.size() <= 3 * link.size());
    for (size_t i = 0; i < encoded.size(); ++i) {
        const auto b = static_cast<unsigned char>(encoded[i]);
        FUZZ_CHECK(b > 0x20 && b < 0x7F && std::string_view("\"<>\\^`{|}").find(char(b)) == std::string_view::npos);
        if (b == '%') FUZZ_CHECK(i + 2 < encoded.size() && IsHex(encoded[i + 1]) && IsHex(encoded[i + 2]));
    }
    FUZZ_CHECK(fennix::EncodeLink(encoded) == encoded);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::vector<std::string_view> fields = Fields(std::string_view(reinterpret_cast<const char*>(data), size));
    const auto field = [&](size_t i) { return i < fields.size() ? fields[i] : std::string_view(); };

    fennix::ResponseHead head;
    const std::string_view lines = field(0);
    for (size_t at = 0; at < lines.size();) {
        const size_t end = lines.find('\n', at);
        const size_t next = end == std::string_view::npos ? lines.size() : end + 1;
        const std::string_view line = lines.substr(at, next - at);
        fennix::TakeHeadLine(head, line);
        CheckRange(fennix::ReadContentRange(line));
        at = next;
    }
    CheckRange(head.contentRange);
    if (head.complete) FUZZ_CHECK(head.status >= 200);
    const std::string validator = fennix::ValidatorOf(head);
    FUZZ_CHECK(validator.empty() || fennix::IsValidatorText(validator));

    fennix::Partial partial;
    partial.length = fennix::ReadLength(field(1)).value_or(0);
    partial.total = fennix::ReadLength(field(2));
    if (fennix::IsValidatorText(field(3))) partial.validator = field(3);
    const bool rangeAsked = partial.length > 0;
    const fennix::Decision decision = fennix::PlanFor(head, partial, rangeAsked);
    bool identity = head.contentEncoding.empty() || head.contentEncoding.size() == 8;
    for (size_t i = 0; identity && i < head.contentEncoding.size(); ++i)
        identity = (head.contentEncoding[i] | 0x20) == "identity"[i];
    switch (decision.plan) {
    case fennix::Plan::Append:
        FUZZ_CHECK(head.status == 206 && rangeAsked && identity);
        FUZZ_CHECK(head.contentRange && head.contentRange->first == partial.length);
        break;
    case fennix::Plan::Rewrite:
        FUZZ_CHECK(head.status == 200 && identity && head.contentLength != 0);
        break;
    case fennix::Plan::KeepAsIs:
        FUZZ_CHECK(head.status == 416 && rangeAsked && head.contentRange && head.contentRange->total == partial.length);
        break;
    case fennix::Plan::Follow:
        FUZZ_CHECK(head.status >= 300 && head.status < 400 && !head.location.empty());
        break;
    case fennix::Plan::StartAfresh:
        FUZZ_CHECK(rangeAsked && !decision.why.empty());
        break;
    case fennix::Plan::Refuse:
        FUZZ_CHECK(!decision.why.empty());
        break;
    }

    // "Done" only with the announced total reached.
    const std::optional<long long> total = fennix::AnnouncedTotal(head, partial);
    const long long length = fennix::ReadLength(field(4)).value_or(0);
    const fennix::ExitCode code = fennix::ExitAfterBody(total, length, head.contentLength.value_or(0));
    if (code == fennix::ExitDone) FUZZ_CHECK(total && *total == length);
    if (code == fennix::ExitUnannounced) FUZZ_CHECK(!total);

    CheckLink(field(5));
    CheckLink(head.location);

    const fennix::Origin asked{std::string(field(6)), std::string(field(7)), long(field(8).size())};
    const fennix::Origin next{std::string(field(9)), std::string(field(10)), long(field(11).size())};
    if (fennix::SameService(asked, next)) {
        FUZZ_CHECK(!asked.host.empty() && asked.host.size() == next.host.size());
        FUZZ_CHECK(asked.port == next.port || (asked.port == 80 && next.port == 443));
    }
    return 0;
}
