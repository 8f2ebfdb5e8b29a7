#include "platform/ProgramEnd.h"

#include <cstdio>
#include <unistd.h>

namespace platform {
namespace {
std::function<void(int)>& handler() {
    static std::function<void(int)> h;
    return h;
}
}  // namespace

void SetProgramEndHandler(std::function<void(int)> h) {
    handler() = std::move(h);
}

void EndProgramNow(int code) {
    if (handler()) {
        handler()(code);
        return;
    }
    // The process leaves without unwinding the nested waits it may be inside of;
    // every file the program writes is closed after each use.
    std::fflush(nullptr);
    _exit(code);
}
}  // namespace platform
