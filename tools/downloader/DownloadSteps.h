#pragma once
// The downloader's decisions as plain functions of what it has seen, so they
// can be tested without a transfer: which links it takes and how it writes
// them, what a response's head says, what to do with the response given the
// file on disk, which redirects it follows, how it ends, and the slowest
// transfer it keeps waiting for.
#include <optional>
#include <string>
#include <string_view>

namespace fennix {

// How the downloader ends. The player reads it: ExitDone and ExitUnannounced
// may be played as they are once the download has ended; only ExitDone is a
// whole video that may be kept in the cache.
enum ExitCode : int {
    ExitDone = 0,         // the target holds exactly the whole resource: its announced length reached
    ExitFailed = 1,       // anything else (cut short, an error page, empty, coded, refused); a partial stays for a retry
    ExitUsage = 2,        // bad command line: nothing was fetched
    ExitUnannounced = 3,  // the body ended normally but no length was ever announced: playable, never cached
};

bool StartsWithNoCase(std::string_view text, std::string_view lowerPrefix);

// An http:// or https:// link with something after the scheme.
bool IsHttpLink(std::string_view link);

// The link with every byte that cannot stand in a URL percent-encoded: control
// bytes, the blank, " < > \ ^ ` { | }, DEL and every byte above it, and a "%"
// that does not start an escape. Escapes already there stay as they are.
std::string EncodeLink(std::string_view link);

// A decimal length of digits only (no sign, no blanks); nothing otherwise.
std::optional<long long> ReadLength(std::string_view text);

// A Content-Range value: "bytes 70000-79999/300001", "bytes 7-9/*" (total
// unknown) or "bytes */1000" (an unsatisfiable range).
struct ContentRange {
    std::optional<long long> first, last;  // both or neither
    std::optional<long long> total;
};
// Nothing for another unit, a malformed value, first > last, or last >= total.
std::optional<ContentRange> ReadContentRange(std::string_view value);

// What the downloader needs of one response's head.
struct ResponseHead {
    long status = 0;
    std::optional<long long> contentLength;
    std::optional<ContentRange> contentRange;
    std::string contentEncoding;  // trimmed; empty when none
    std::string etag;
    std::string lastModified;
    std::string location;
    bool complete = false;  // the blank line after a final (not 1xx) head has been read
};

// Takes one line of a response head as it came (status line, header line or
// the blank line that ends the head, CR LF or not). A status line starts a
// new head, so an interim 1xx answer leaves nothing behind.
void TakeHeadLine(ResponseHead& head, std::string_view line);

// Text that may go back to the server in an If-Range line: 1 to 1024 bytes,
// none of them a control byte or above 0x7E.
bool IsValidatorText(std::string_view text);

// The validator kept with a partial and sent back in If-Range: the strong
// ETag, else Last-Modified; empty when the head has neither in a usable form.
std::string ValidatorOf(const ResponseHead& head);

// The target as a try finds it: its length, and what the answer that started
// it announced (kept with the file; nothing when unknown).
struct Partial {
    long long length = 0;  // 0: no file, or an empty one
    std::optional<long long> total;
    std::string validator;
};

enum class Plan {
    Append,       // a 206 that continues the file: its body goes after it
    Rewrite,      // a 200: the whole resource; the file starts afresh with its first byte
    KeepAsIs,     // a 416 that says the file already holds the whole resource
    Follow,       // a redirect: ask its Location, when that is the link's own service
    StartAfresh,  // the partial cannot be continued: ask again without Range, rewrite the file
    Refuse,       // no part of the resource (an error, empty, coded): the file stays as it is
};

struct Decision {
    Plan plan = Plan::Refuse;
    std::string why;  // for Refuse and StartAfresh: what was wrong, for the error message
};

// What to do with a response whose head is complete, given the partial on
// disk; `rangeAsked`: the request asked for the part after the partial (only
// such a request can end in StartAfresh).
Decision PlanFor(const ResponseHead& head, const Partial& partial, bool rangeAsked);

// The whole resource's length as this transfer knows it: the Content-Length
// of a 200; the total of a 206's Content-Range, else the one the partial was
// started with. Nothing when no length was ever announced.
std::optional<long long> AnnouncedTotal(const ResponseHead& head, const Partial& partial);

// How a transfer whose body ended normally ends: `length` is the file's
// length afterwards, `received` the bytes of this body.
ExitCode ExitAfterBody(std::optional<long long> total, long long length, long long received);

// Scheme, host and port of a link, as libcurl reads it.
struct Origin {
    std::string scheme;
    std::string host;
    long port = 0;
};
// A redirect is followed only to the link's own service: the same host (any
// case) and the same scheme and port, or the step from http on port 80 up to
// https on port 443 of that host. Never another host, never another port.
bool SameService(const Origin& asked, const Origin& next);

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
