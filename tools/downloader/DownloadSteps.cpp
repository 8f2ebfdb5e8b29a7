#include "DownloadSteps.h"

#include <charconv>
#include <system_error>

namespace fennix {

namespace {

std::string_view TrimLeft(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    return text;
}

}  // namespace

bool StartsWithNoCase(std::string_view text, std::string_view lowerPrefix) {
    if (text.size() < lowerPrefix.size()) return false;
    for (size_t i = 0; i < lowerPrefix.size(); ++i) {
        char a = text[i];
        if (a >= 'A' && a <= 'Z') a = char(a - 'A' + 'a');
        if (a != lowerPrefix[i]) return false;
    }
    return true;
}

bool IsHttpLink(std::string_view link) {
    for (std::string_view scheme : {std::string_view("http://"), std::string_view("https://")})
        if (StartsWithNoCase(link, scheme) && link.size() > scheme.size()) return true;
    return false;
}

std::optional<long long> ContentRangeStart(std::string_view line) {
    constexpr std::string_view name = "content-range:";
    if (!StartsWithNoCase(line, name)) return std::nullopt;
    std::string_view rest = TrimLeft(line.substr(name.size()));
    if (!StartsWithNoCase(rest, "bytes")) return std::nullopt;
    rest = TrimLeft(rest.substr(5));
    long long start = 0;
    const auto [end, error] = std::from_chars(rest.data(), rest.data() + rest.size(), start);
    if (error != std::errc() || end == rest.data() + rest.size() || *end != '-') return std::nullopt;
    return start;
}

Plan PlanFor(long status, long long existing, std::optional<long long> rangeStart) {
    if (status == 206) return rangeStart == existing ? Plan::Append : Plan::Refuse;
    if (status == 416 && existing > 0) return Plan::KeepAsIs;  // nothing left to fetch
    if (status >= 200 && status < 300) return Plan::Restart;
    return Plan::Refuse;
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
