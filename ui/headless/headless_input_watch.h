// Descriptor watches of the headless backend: polled at every step of a
// modal run (without waiting: the clock is virtual) and, waiting, in the
// idle loop.
#pragma once

#include <functional>
#include <memory>

#include "ui/toolkit.h"

namespace webatm::ui::headless {

std::unique_ptr<InputWatch> createInputWatch(int fd, std::function<void()> onReadableOrHangup);

// Calls the handler of every watch whose descriptor is ready, after waiting
// up to timeoutMs for one (-1: without limit). False when no watch exists.
bool serveReadyInput(int timeoutMs);

}  // namespace webatm::ui::headless
