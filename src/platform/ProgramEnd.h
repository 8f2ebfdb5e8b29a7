#pragma once
// Ending the program at once, from wherever (also from inside nested waits).
// Tests replace the ending so that they can watch it; the caller returns
// straight after the call in that case.
#include <functional>

namespace platform {
void EndProgramNow(int code = 0);
void SetProgramEndHandler(std::function<void(int)> handler);
}  // namespace platform
