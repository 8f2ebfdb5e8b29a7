// Fennix: fetches one video over HTTP(S) into a file that the player opens
// and plays while it is still growing.
//
//   Fennix <link> <target file>
//
// The body is written as it arrives and flushed after every piece, so a reader
// polling the file's length sees it grow. When the target already holds N
// bytes (a retry after a stall), the download resumes with "Range: bytes=N-".
// A transfer slower than 1 KB/s for a minute is given up (exit 1), so the
// player's retry takes over from a peer that only trickles.
// Exit code: 0 done, 1 failed, 2 bad command line. Only errors are printed.
#include "DownloadSteps.h"

#include <curl/curl.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>

namespace {

constexpr int ExitDone = 0;
constexpr int ExitFailed = 1;
constexpr int ExitUsage = 2;

using fennix::Plan;

struct Transfer {
    CURL* curl = nullptr;
    std::string target;
    long long existing = 0;
    std::optional<long long> rangeStart;  // of the latest response's headers
    std::optional<Plan> plan;             // settled by the first body byte
    std::FILE* file = nullptr;
    std::string problem;
};

// The plan is settled only once the final response is known, and the file is
// opened only when its body arrives: a failure before that leaves a partial
// file exactly as it was, and creates no file for a fresh download.
void Settle(Transfer& t) {
    if (t.plan) return;
    long status = 0;
    curl_easy_getinfo(t.curl, CURLINFO_RESPONSE_CODE, &status);
    t.plan = fennix::PlanFor(status, t.existing, t.rangeStart);
    if (*t.plan == Plan::Refuse) {
        t.problem = status == 206 ? "the server sent a range that does not continue the file"
                                  : "the server answered HTTP " + std::to_string(status);
    }
}

bool OpenTarget(Transfer& t) {
    if (t.file) return true;
    t.file = std::fopen(t.target.c_str(), *t.plan == Plan::Append ? "ab" : "wb");
    if (!t.file) t.problem = "cannot write " + t.target + ": " + std::strerror(errno);
    return t.file != nullptr;
}

size_t OnHeader(char* data, size_t size, size_t count, void* user) {
    auto& t = *static_cast<Transfer*>(user);
    const std::string_view line(data, size * count);
    if (fennix::StartsWithNoCase(line, "http/")) t.rangeStart.reset();  // a new response (after a redirect)
    else if (auto start = fennix::ContentRangeStart(line)) t.rangeStart = start;
    return size * count;
}

size_t OnBody(char* data, size_t size, size_t count, void* user) {
    auto& t = *static_cast<Transfer*>(user);
    const size_t length = size * count;
    Settle(t);
    switch (*t.plan) {
    case Plan::Refuse: return 0;  // a short count makes libcurl stop the transfer
    case Plan::KeepAsIs: return length;
    case Plan::Append:
    case Plan::Restart: break;
    }
    if (!OpenTarget(t)) return 0;
    if (std::fwrite(data, 1, length, t.file) != length || std::fflush(t.file) != 0) {
        t.problem = "cannot write " + t.target + ": " + std::strerror(errno);
        return 0;
    }
    return length;
}

long long ExistingLength(const std::string& path) {
    std::error_code error;
    if (!std::filesystem::is_regular_file(path, error)) return 0;
    const auto length = std::filesystem::file_size(path, error);
    return error ? 0 : static_cast<long long>(length);
}

int Download(const std::string& link, const std::string& target) {
    Transfer t;
    t.target = target;
    t.existing = ExistingLength(target);

    if (curl_global_init(CURL_GLOBAL_DEFAULT) != CURLE_OK || !(t.curl = curl_easy_init())) {
        std::fprintf(stderr, "Fennix: cannot start libcurl\n");
        return ExitFailed;
    }
    char errorText[CURL_ERROR_SIZE] = {};
    const std::string range = std::to_string(t.existing) + "-";
    curl_easy_setopt(t.curl, CURLOPT_URL, link.c_str());
    curl_easy_setopt(t.curl, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(t.curl, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(t.curl, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(t.curl, CURLOPT_MAXREDIRS, 10L);
    curl_easy_setopt(t.curl, CURLOPT_CONNECTTIMEOUT, 15L);
    // A connection that carries nothing, or next to nothing, for a minute is
    // given up, so a downloader left behind on a dead or trickling connection
    // never lingers for ever.
    const fennix::LowSpeedFloor floor = fennix::LowSpeedFloorFrom(std::getenv("VELMORA_FENNIX_LOW_SPEED"));
    curl_easy_setopt(t.curl, CURLOPT_LOW_SPEED_LIMIT, floor.bytesPerSecond);
    curl_easy_setopt(t.curl, CURLOPT_LOW_SPEED_TIME, floor.seconds);
    curl_easy_setopt(t.curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(t.curl, CURLOPT_USERAGENT, "Fennix");
    curl_easy_setopt(t.curl, CURLOPT_ERRORBUFFER, errorText);
    curl_easy_setopt(t.curl, CURLOPT_HEADERFUNCTION, OnHeader);
    curl_easy_setopt(t.curl, CURLOPT_HEADERDATA, &t);
    curl_easy_setopt(t.curl, CURLOPT_WRITEFUNCTION, OnBody);
    curl_easy_setopt(t.curl, CURLOPT_WRITEDATA, &t);
    if (t.existing > 0) curl_easy_setopt(t.curl, CURLOPT_RANGE, range.c_str());

    const CURLcode result = curl_easy_perform(t.curl);
    if (result == CURLE_OK) {
        Settle(t);  // a response without a body never reached OnBody
        // An empty whole body still leaves a (now empty) file behind.
        if (t.problem.empty() && *t.plan != Plan::KeepAsIs) OpenTarget(t);
    }
    if (t.file && std::fclose(t.file) != 0 && t.problem.empty())
        t.problem = "cannot write " + t.target + ": " + std::strerror(errno);
    curl_easy_cleanup(t.curl);
    curl_global_cleanup();

    if (!t.problem.empty()) {
        std::fprintf(stderr, "Fennix: %s (%s)\n", t.problem.c_str(), link.c_str());
        return ExitFailed;
    }
    if (result != CURLE_OK) {
        std::fprintf(stderr, "Fennix: %s (%s)\n", errorText[0] ? errorText : curl_easy_strerror(result),
                     link.c_str());
        return ExitFailed;
    }
    return ExitDone;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 3 || !fennix::IsHttpLink(argv[1]) || argv[2][0] == '\0') {
        std::fprintf(stderr, "usage: Fennix <http or https link> <target file>\n");
        return ExitUsage;
    }
    // With CURLOPT_NOSIGNAL libcurl leaves SIGPIPE alone; a peer that closes
    // the connection must give an error, not end the process.
    std::signal(SIGPIPE, SIG_IGN);
    return Download(argv[1], argv[2]);
}
