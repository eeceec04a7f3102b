/*
 * Holds one process-wide virtual time, which moves only through advanceClockTo, and the shared
 * list of timers from which the valid ones are counted.
 */
#include "ui/headless/virtual_clock.h"

#include <algorithm>

#include "ui/headless/person.h"

namespace webatm::ui::headless {
namespace {
double g_now = 0;
}

double virtualNow() { return g_now; }

// An earlier time is ignored, so the clock cannot run backwards.
void advanceClockTo(double seconds) { g_now = std::max(g_now, seconds); }

std::vector<Timer*>& timerRegistry() {
    static std::vector<Timer*> timers;
    return timers;
}

int activeTimerCount() {
    const auto& timers = timerRegistry();
    return static_cast<int>(std::count_if(timers.begin(), timers.end(),
                                          [](const Timer* t) { return t->isValid(); }));
}

}  // namespace webatm::ui::headless
