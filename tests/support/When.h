#pragma once
// Acting in the middle of a wait of the code under test, as a click or a peer
// would: the action runs inside whatever event processing is going on then.
#include <functional>

// Runs `action` once, the first time `condition` holds, checking every 20 ms.
void When(std::function<bool()> condition, std::function<void()> action);
