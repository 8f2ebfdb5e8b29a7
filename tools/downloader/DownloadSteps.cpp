#include "DownloadSteps.h"

#include <charconv>
#include <system_error>

namespace fennix {

namespace {

bool IsBlank(char c) {
    return c == ' ' || c == '\t';
}

std::string_view Trim(std::string_view text) {
    while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
    while (!text.empty() && IsBlank(text.back())) text.remove_suffix(1);
    return text;
}

bool EqualNoCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
        if (lower(a[i]) != lower(b[i])) return false;
    }
    return true;
}

bool IsHex(char c) {
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f');
}

// A byte that may stand in a URL as it is: the unreserved and reserved
// characters and "%".
bool StandsInUrl(unsigned char b) {
    if (b <= 0x20 || b >= 0x7F) return false;
    return std::string_view("\"<>\\^`{|}").find(char(b)) == std::string_view::npos;
}

bool IsStrongEtag(std::string_view etag) {
    return etag.size() >= 2 && etag.front() == '"' && etag.back() == '"';
}

// The answer carries no validator that differs from the one kept with the
// partial (a server that ignores If-Range still shows a changed resource).
bool SameValidator(const std::string& kept, const ResponseHead& head) {
    if (kept.empty()) return true;
    const std::string& sent = kept.front() == '"' ? head.etag : head.lastModified;
    return sent.empty() || sent == kept;
}

bool IsIdentity(std::string_view coding) {
    return coding.empty() || EqualNoCase(coding, "identity");
}

}  // namespace

bool StartsWithNoCase(std::string_view text, std::string_view lowerPrefix) {
    return text.size() >= lowerPrefix.size() && EqualNoCase(text.substr(0, lowerPrefix.size()), lowerPrefix);
}

bool IsHttpLink(std::string_view link) {
    for (std::string_view scheme : {std::string_view("http://"), std::string_view("https://")})
        if (StartsWithNoCase(link, scheme) && link.size() > scheme.size()) return true;
    return false;
}

std::string EncodeLink(std::string_view link) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(link.size());
    for (size_t i = 0; i < link.size(); ++i) {
        const auto b = static_cast<unsigned char>(link[i]);
        const bool escape = b == '%' && i + 2 < link.size() && IsHex(link[i + 1]) && IsHex(link[i + 2]);
        if (escape || (b != '%' && StandsInUrl(b))) {
            out += char(b);
        } else {
            out += '%';
            out += kHex[b >> 4];
            out += kHex[b & 0x0F];
        }
    }
    return out;
}

std::optional<long long> ReadLength(std::string_view text) {
    if (text.empty() || text.front() < '0' || text.front() > '9') return std::nullopt;
    long long value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

std::optional<ContentRange> ReadContentRange(std::string_view value) {
    value = Trim(value);
    if (!StartsWithNoCase(value, "bytes") || value.size() < 6 || !IsBlank(value[5])) return std::nullopt;
    value = Trim(value.substr(5));
    const size_t slash = value.find('/');
    if (slash == std::string_view::npos) return std::nullopt;
    const std::string_view span = value.substr(0, slash);
    const std::string_view total = value.substr(slash + 1);

    ContentRange range;
    if (total != "*") {
        range.total = ReadLength(total);
        if (!range.total) return std::nullopt;
    }
    if (span == "*") return range.total ? std::optional(range) : std::nullopt;
    const size_t dash = span.find('-');
    if (dash == std::string_view::npos) return std::nullopt;
    range.first = ReadLength(span.substr(0, dash));
    range.last = ReadLength(span.substr(dash + 1));
    if (!range.first || !range.last || *range.first > *range.last) return std::nullopt;
    if (range.total && *range.last >= *range.total) return std::nullopt;
    return range;
}

void TakeHeadLine(ResponseHead& head, std::string_view line) {
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.remove_suffix(1);
    if (StartsWithNoCase(line, "http/")) {
        head = ResponseHead();
        const size_t blank = line.find(' ');
        if (blank == std::string_view::npos) return;
        const std::string_view code = line.substr(blank + 1, 3);
        if (code.size() == 3 && (line.size() == blank + 4 || line[blank + 4] == ' '))
            if (const auto status = ReadLength(code)) head.status = long(*status);
        return;
    }
    if (head.complete) return;  // trailer lines after a chunked body
    if (line.empty()) {
        head.complete = head.status >= 200;
        return;
    }
    const size_t colon = line.find(':');
    if (colon == std::string_view::npos) return;
    const std::string_view name = line.substr(0, colon);
    const std::string_view value = Trim(line.substr(colon + 1));
    if (EqualNoCase(name, "content-length")) head.contentLength = ReadLength(value);
    else if (EqualNoCase(name, "content-range")) head.contentRange = ReadContentRange(value);
    else if (EqualNoCase(name, "content-encoding")) head.contentEncoding = value;
    else if (EqualNoCase(name, "etag")) head.etag = value;
    else if (EqualNoCase(name, "last-modified")) head.lastModified = value;
    else if (EqualNoCase(name, "location")) head.location = value;
}

bool IsValidatorText(std::string_view text) {
    if (text.empty() || text.size() > 1024) return false;
    for (const char c : text) {
        const auto b = static_cast<unsigned char>(c);
        if (b < 0x20 || b > 0x7E) return false;
    }
    return true;
}

std::string ValidatorOf(const ResponseHead& head) {
    // If-Range takes only a strong validator; a weak ETag ("W/...") is none.
    if (IsStrongEtag(head.etag) && IsValidatorText(head.etag)) return head.etag;
    if (IsValidatorText(head.lastModified)) return head.lastModified;
    return std::string();
}

Decision PlanFor(const ResponseHead& head, const Partial& partial, bool rangeAsked) {
    const long status = head.status;
    if (status >= 300 && status < 400 && status != 304) {
        if (head.location.empty()) return {Plan::Refuse, "the server redirected without a Location"};
        return {Plan::Follow, {}};
    }
    const std::optional<ContentRange>& range = head.contentRange;
    if (status == 416 && rangeAsked) {
        // "bytes */N": the file is whole when it holds exactly N bytes of the
        // resource it was started with; otherwise it is no part of it.
        const bool whole = range && !range->first && range->total == partial.length &&
                           (!partial.total || *partial.total == partial.length);
        if (whole) return {Plan::KeepAsIs, {}};
        return {Plan::StartAfresh, "the server has no part after the file's end"};
    }
    if (status != 200 && status != 206) return {Plan::Refuse, "the server answered HTTP " + std::to_string(status)};
    if (!IsIdentity(head.contentEncoding))
        return {Plan::Refuse, "the server sent the body coded (Content-Encoding: " + head.contentEncoding + ")"};
    if (status == 200) {
        if (head.contentLength == 0) return {Plan::Refuse, "the server sent an empty body"};
        return {Plan::Rewrite, {}};
    }
    if (!rangeAsked) return {Plan::Refuse, "the server sent a part that was not asked for"};
    if (!range || range->first != partial.length)
        return {Plan::StartAfresh, "the server sent a range that does not continue the file"};
    if ((range->total && partial.total && *range->total != *partial.total) || !SameValidator(partial.validator, head))
        return {Plan::StartAfresh, "the resource changed since the file was started"};
    return {Plan::Append, {}};
}

std::optional<long long> AnnouncedTotal(const ResponseHead& head, const Partial& partial) {
    if (head.status == 200) return head.contentLength;
    if (head.status == 206) {
        if (head.contentRange && head.contentRange->total) return head.contentRange->total;
        return partial.total;
    }
    return std::nullopt;
}

ExitCode ExitAfterBody(std::optional<long long> total, long long length, long long received) {
    if (received <= 0) return ExitFailed;
    if (total) return length == *total ? ExitDone : ExitFailed;
    return ExitUnannounced;
}

bool SameService(const Origin& asked, const Origin& next) {
    if (asked.host.empty() || !EqualNoCase(asked.host, next.host)) return false;
    if (EqualNoCase(asked.scheme, next.scheme)) return asked.port == next.port;
    return EqualNoCase(asked.scheme, "http") && asked.port == 80 && EqualNoCase(next.scheme, "https") &&
           next.port == 443;
}

LowSpeedFloor LowSpeedFloorFrom(const char* setting) {
    const LowSpeedFloor fallback;
    if (!setting) return fallback;
    const std::string_view text(setting);
    const size_t colon = text.find(':');
    if (colon == std::string_view::npos) return fallback;
    LowSpeedFloor floor;
    const auto number = [](std::string_view part, long& out) {
        const auto [end, error] = std::from_chars(part.data(), part.data() + part.size(), out);
        return error == std::errc() && end == part.data() + part.size() && out > 0;
    };
    if (!number(text.substr(0, colon), floor.bytesPerSecond) || !number(text.substr(colon + 1), floor.seconds))
        return fallback;
    return floor;
}

}  // namespace fennix
