// Fennix: fetches one video over HTTP(S) into a file that the player opens
// and plays while it is still growing.
//
//   Fennix <link> <target file>
//
// The body is written as it arrives, so a reader polling the file's length
// sees it grow. Only an unencoded body is taken ("Accept-Encoding: identity").
// When the target already holds N bytes (a retry after a stall), the download
// resumes with "Range: bytes=N-" and "If-Range" with the validator (ETag or
// Last-Modified) of the answer that started the file; that validator and the
// total it announced are kept with the file as extended attributes, so they go
// wherever the file goes. A resource that changed between the tries, a range
// that does not continue the file, or a 416 that does not match the file
// starts the file afresh (one request without Range); it is never joined to
// the old part. A partial is rewritten only once a new whole body arrives: an
// error, an empty answer or a cut leaves it exactly as it was.
//
// The target is written only at its own name: a symbolic link there (even a
// dangling one) or anything but a regular file is refused, and the file is
// opened without following links (created exclusively when new). A redirect
// is followed only to the link's own host and port (or from http on port 80
// up to https on port 443 of that host), at most 10 times. A blank or any
// other byte that cannot stand in a URL is percent-encoded first. A transfer
// slower than 1 KB/s for a minute is given up, so the player's retry takes
// over from a peer that only trickles.
//
// Exit code (fennix::ExitCode in DownloadSteps.h):
//   0  done: the target holds exactly the whole resource, its announced length
//      reached (the Content-Length of a 200, the total of a 206's Content-Range,
//      or a 416 "bytes */N" with N the file's length)
//   1  failed: anything else (cut short, an error page, 204 or an empty body, a
//      coded body, a refused redirect, a target that is a link ...)
//   2  bad command line
//   3  the body ended normally but no length was ever announced (a 200 without
//      Content-Length that ends with its connection): it may be played, but
//      nothing tells it from a cut one, so it is never kept as a whole video
// Only errors are printed.
#include "DownloadSteps.h"

#include <curl/curl.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace {

using fennix::Plan;

constexpr int kMaxRedirects = 10;
// What the answer that started the file announced, kept on the file itself:
// it costs nothing and goes wherever the file goes, so the player's clean-up
// of its work folder removes it with the partial.
constexpr char kTotalAttribute[] = "user.fennix.total";
constexpr char kValidatorAttribute[] = "user.fennix.validator";

int Fail(const std::string& problem, const std::string& link) {
    std::fprintf(stderr, "Fennix: %s (%s)\n", problem.c_str(), link.c_str());
    return fennix::ExitFailed;
}

std::string CannotWrite(const std::string& target) {
    return "cannot write " + target + ": " + std::strerror(errno);
}

// One extended attribute of the file; empty when it has none, or the file
// system keeps none (then a resume goes without If-Range).
std::string ReadAttribute(int fd, const char* name) {
    char value[1024];
    const ssize_t length = fgetxattr(fd, name, value, sizeof value);
    return length > 0 ? std::string(value, size_t(length)) : std::string();
}

// Where the file system refuses extended attributes nothing is kept, and the
// next try resumes as it would without them.
void KeepAttribute(int fd, const char* name, const std::string& value) {
    if (value.empty()) fremovexattr(fd, name);
    else fsetxattr(fd, name, value.data(), value.size(), 0);
}

// The target as this try finds it.
struct Found {
    bool exists = false;
    fennix::Partial partial;
    std::string problem;
};

Found Inspect(const std::string& target) {
    Found found;
    struct stat status {};
    if (lstat(target.c_str(), &status) != 0) {
        if (errno != ENOENT) found.problem = "cannot look at " + target + ": " + std::strerror(errno);
        return found;
    }
    if (S_ISLNK(status.st_mode)) {
        found.problem = target + " is a symbolic link";
        return found;
    }
    if (!S_ISREG(status.st_mode)) {
        found.problem = target + " is not a regular file";
        return found;
    }
    const int fd = open(target.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0 || fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
        found.problem = "cannot read " + target + (fd < 0 ? std::string(": ") + std::strerror(errno) : std::string());
        if (fd >= 0) close(fd);
        return found;
    }
    found.exists = true;
    found.partial.length = status.st_size;
    found.partial.total = fennix::ReadLength(ReadAttribute(fd, kTotalAttribute));
    std::string validator = ReadAttribute(fd, kValidatorAttribute);
    if (fennix::IsValidatorText(validator)) found.partial.validator = std::move(validator);
    close(fd);
    return found;
}

// One request and its response.
struct Transfer {
    std::string target;
    bool exists = false;  // the target file is there (perhaps empty)
    fennix::Partial partial;
    bool rangeAsked = false;
    fennix::ResponseHead head;
    std::optional<fennix::Decision> decision;  // settled when the head is complete
    int fd = -1;
    long long received = 0;
    std::string problem;
};

bool Writes(Plan plan) {
    return plan == Plan::Append || plan == Plan::Rewrite;
}

// The file is opened only when the body's first byte arrives, so a failure
// before that leaves a partial exactly as it was and creates no file for a
// fresh download. Links are never followed; a new file is created only where
// nothing is; a FIFO planted meanwhile fails at once instead of blocking.
bool OpenTarget(Transfer& t) {
    int flags = O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC;
    if (!t.exists) flags |= O_CREAT | O_EXCL;
    else flags |= t.decision->plan == Plan::Append ? O_APPEND : O_TRUNC;
    t.fd = open(t.target.c_str(), flags, 0666);
    struct stat status {};
    if (t.fd < 0 || fstat(t.fd, &status) != 0 || !S_ISREG(status.st_mode)) {
        t.problem = CannotWrite(t.target);
        return false;
    }
    // What this file is a part of, for the next try's If-Range and total.
    const std::optional<long long> total = fennix::AnnouncedTotal(t.head, t.partial);
    std::string validator = fennix::ValidatorOf(t.head);
    if (validator.empty() && t.decision->plan == Plan::Append) validator = t.partial.validator;
    KeepAttribute(t.fd, kTotalAttribute, total ? std::to_string(*total) : std::string());
    KeepAttribute(t.fd, kValidatorAttribute, validator);
    return true;
}

size_t OnHeader(char* data, size_t size, size_t count, void* user) {
    auto& t = *static_cast<Transfer*>(user);
    const size_t length = size * count;
    fennix::TakeHeadLine(t.head, std::string_view(data, length));
    if (!t.head.complete || t.decision) return length;
    t.decision = fennix::PlanFor(t.head, t.partial, t.rangeAsked);
    // Only a body that belongs in the file is read; for anything else the
    // transfer ends with the head (a short count makes libcurl stop).
    return Writes(t.decision->plan) ? length : 0;
}

size_t OnBody(char* data, size_t size, size_t count, void* user) {
    auto& t = *static_cast<Transfer*>(user);
    const size_t length = size * count;
    if (!t.decision || !Writes(t.decision->plan)) return 0;
    if (t.fd < 0 && !OpenTarget(t)) return 0;
    for (size_t done = 0; done < length;) {
        const ssize_t written = write(t.fd, data + done, length - done);
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) {
            t.problem = CannotWrite(t.target);
            return 0;
        }
        done += size_t(written);
    }
    t.received += static_cast<long long>(length);
    return length;
}

// Scheme, host and port of a link as libcurl reads it, and a Location
// resolved against the address that answered with it.
struct Url {
    CURLU* handle = curl_url();
    ~Url() { curl_url_cleanup(handle); }
    bool Set(const std::string& url) { return handle && curl_url_set(handle, CURLUPART_URL, url.c_str(), 0) == CURLUE_OK; }
    std::string Get(CURLUPart part, unsigned flags = 0) const {
        char* text = nullptr;
        if (curl_url_get(handle, part, &text, flags) != CURLUE_OK) return std::string();
        std::string value(text);
        curl_free(text);
        return value;
    }
};

std::optional<fennix::Origin> OriginOf(const std::string& link) {
    Url url;
    if (!url.Set(link)) return std::nullopt;
    fennix::Origin origin{url.Get(CURLUPART_SCHEME), url.Get(CURLUPART_HOST), 0};
    const std::optional<long long> port = fennix::ReadLength(url.Get(CURLUPART_PORT, CURLU_DEFAULT_PORT));
    if (origin.scheme.empty() || origin.host.empty() || !port) return std::nullopt;
    origin.port = long(*port);
    return origin;
}

std::optional<std::string> Resolve(const std::string& base, const std::string& location) {
    Url url;
    if (!url.Set(base) || !url.Set(fennix::EncodeLink(location))) return std::nullopt;
    std::string resolved = url.Get(CURLUPART_URL);
    if (resolved.empty()) return std::nullopt;
    return resolved;
}

using HeaderList = std::unique_ptr<curl_slist, decltype(&curl_slist_free_all)>;

CURLcode Perform(CURL* curl, const std::string& url, Transfer& t) {
    HeaderList headers(curl_slist_append(nullptr, "Accept-Encoding: identity"), curl_slist_free_all);
    const std::string range = std::to_string(t.partial.length) + "-";
    if (t.rangeAsked && !t.partial.validator.empty())
        headers.reset(curl_slist_append(headers.release(), ("If-Range: " + t.partial.validator).c_str()));
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl, CURLOPT_RANGE, t.rangeAsked ? range.c_str() : nullptr);
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers.get());
    curl_easy_setopt(curl, CURLOPT_HEADERDATA, &t);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &t);
    const CURLcode result = curl_easy_perform(curl);
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, nullptr);
    return result;
}

// The file's length after the body, or the partial's when nothing came.
long long LengthOf(const Transfer& t) {
    struct stat status {};
    if (t.fd < 0 || fstat(t.fd, &status) != 0) return t.partial.length;
    return status.st_size;
}

int Download(const std::string& link, const std::string& target) {
    const Found found = Inspect(target);
    if (!found.problem.empty()) return Fail(found.problem, link);
    std::string url = fennix::EncodeLink(link);
    const std::optional<fennix::Origin> asked = OriginOf(url);
    if (!asked) return Fail("not a usable link", link);

    char errorText[CURL_ERROR_SIZE] = {};  // outlives the handle, which writes into it
    const std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> handle(curl_easy_init(), curl_easy_cleanup);
    CURL* curl = handle.get();
    if (!curl) return Fail("cannot start libcurl", link);
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 0L);  // followed below, to the link's own service only
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, 15L);
    // A connection that carries nothing, or next to nothing, for a minute is
    // given up, so a downloader left behind on a dead or trickling connection
    // never lingers for ever.
    const fennix::LowSpeedFloor floor = fennix::LowSpeedFloorFrom(std::getenv("VELMORA_FENNIX_LOW_SPEED"));
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, floor.bytesPerSecond);
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, floor.seconds);
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_USERAGENT, "Fennix");
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, errorText);
    curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, OnHeader);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, OnBody);

    fennix::Partial partial = found.partial;
    for (int redirects = 0;;) {
        Transfer t;
        t.target = target;
        t.exists = found.exists;
        t.partial = partial;
        t.rangeAsked = partial.length > 0;
        errorText[0] = '\0';
        const CURLcode result = Perform(curl, url, t);
        const long long length = LengthOf(t);
        if (t.fd >= 0 && close(t.fd) != 0 && t.problem.empty()) t.problem = CannotWrite(target);

        if (!t.problem.empty()) return Fail(t.problem, link);
        if (!t.decision) {
            return Fail(result != CURLE_OK ? (errorText[0] ? errorText : curl_easy_strerror(result))
                                           : "the server sent no answer",
                        link);
        }
        switch (t.decision->plan) {
        case Plan::Follow: {
            const std::optional<std::string> next = Resolve(url, t.head.location);
            const std::optional<fennix::Origin> origin = next ? OriginOf(*next) : std::nullopt;
            if (!origin || !fennix::SameService(*asked, *origin))
                return Fail("the server redirected away from its own host to " + t.head.location, link);
            if (++redirects > kMaxRedirects) return Fail("too many redirects", link);
            url = *next;
            continue;
        }
        case Plan::StartAfresh:
            // Nothing of the file is used: the whole is asked for, without
            // Range, and an answer to that never starts afresh again.
            partial = fennix::Partial();
            continue;
        case Plan::KeepAsIs:
            return fennix::ExitDone;
        case Plan::Refuse:
            return Fail(t.decision->why, link);
        case Plan::Append:
        case Plan::Rewrite:
            break;
        }
        if (result != CURLE_OK) return Fail(errorText[0] ? errorText : curl_easy_strerror(result), link);
        const fennix::ExitCode code =
            fennix::ExitAfterBody(fennix::AnnouncedTotal(t.head, t.partial), length, t.received);
        if (code == fennix::ExitFailed)
            return Fail(t.received == 0 ? "the server sent an empty body" : "the body ended short of the announced length",
                        link);
        return code;
    }
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 3 || !fennix::IsHttpLink(argv[1]) || argv[2][0] == '\0') {
        std::fprintf(stderr, "usage: Fennix <http or https link> <target file>\n");
        return fennix::ExitUsage;
    }
    // With CURLOPT_NOSIGNAL libcurl leaves SIGPIPE alone; a peer that closes
    // the connection must give an error, not end the process.
    std::signal(SIGPIPE, SIG_IGN);
    if (curl_global_init(CURL_GLOBAL_DEFAULT) != CURLE_OK) {
        std::fprintf(stderr, "Fennix: cannot start libcurl\n");
        return fennix::ExitFailed;
    }
    const int code = Download(argv[1], argv[2]);
    curl_global_cleanup();
    return code;
}
