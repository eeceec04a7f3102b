// The headless backend's clock and its registry of live timers.
#pragma once

#include <vector>

#include "ui/toolkit.h"

namespace webatm::ui::headless {

void advanceClockTo(double seconds);
// Every headless timer not yet destroyed.
std::vector<Timer*>& timerRegistry();

}  // namespace webatm::ui::headless
