#include "service/call_guard.h"

#include <algorithm>
#include <array>
#include <cstddef>

namespace webatm {

namespace {

// The plug-in and the host both run every method on the one thread that
// takes the page's calls, so a plain flag is enough.
bool running = false;

// What waits for the running method to return: a few distinct actions at
// most (there is one today), kept without allocating, since NPP_Destroy
// may not throw.
std::array<void (*)(), 4> waiting{};
std::size_t waitingCount = 0;

}  // namespace

bool methodRunning() { return running; }

void whenNoMethodRuns(void (*action)()) {
    const auto queued = waiting.begin() + static_cast<std::ptrdiff_t>(waitingCount);
    if (!running) {
        action();
    } else if (std::find(waiting.begin(), queued, action) != queued) {
        // Waiting already; it runs once.
    } else if (waitingCount < waiting.size()) {
        waiting[waitingCount++] = action;
    } else {
        action();  // never reached with the actions there are; better early than lost
    }
}

RunningMethod::RunningMethod() { running = true; }

RunningMethod::~RunningMethod() {
    running = false;
    for (std::size_t i = 0; i < waitingCount; ++i) waiting[i]();
    waitingCount = 0;
}

}  // namespace webatm
