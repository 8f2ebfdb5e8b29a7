#pragma once
// The downloader's decisions as plain functions of what it has seen, so they
// can be tested without a transfer: which links it takes, where a partial
// response starts, what to do with the response given the file on disk, and
// the slowest transfer it keeps waiting for.
#include <optional>
#include <string_view>

namespace fennix {

bool StartsWithNoCase(std::string_view text, std::string_view lowerPrefix);

// An http:// or https:// link with something after the scheme.
bool IsHttpLink(std::string_view link);

// The first byte position of a "Content-Range: bytes X-Y/Z" header line;
// nothing for any other line.
std::optional<long long> ContentRangeStart(std::string_view line);

enum class Plan {
    Append,   // the body continues the file
    Restart,  // the body is the whole video: the file starts afresh
    KeepAsIs, // the file is already complete
    Refuse,   // the body is no part of the video (an error page, a wrong range)
};

// What to do with the final response, given the length the target already had
// (0 when it did not exist) and where the response's Content-Range starts.
Plan PlanFor(long status, long long existing, std::optional<long long> rangeStart);

// A transfer slower than `bytesPerSecond` for `seconds` on end is given up, so
// a peer that trickles a byte now and then cannot keep the downloader alive;
// the player's retry takes over. No real video download is that slow.
struct LowSpeedFloor {
    long bytesPerSecond = 1024;
    long seconds = 60;
};

// The floor from a "BYTES:SECONDS" setting (tests set VELMORA_FENNIX_LOW_SPEED
// to reach it quickly); the default for none or anything else.
LowSpeedFloor LowSpeedFloorFrom(const char* setting);

}  // namespace fennix
