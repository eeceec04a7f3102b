// Descriptor watches served by polling, for the backends without a main
// loop of their own (headless, no window): polled at every step of a
// modal run (without waiting: the clock is virtual) and, waiting, in the
// idle loop.
#pragma once

#include <functional>
#include <memory>

#include "ui/toolkit.h"

namespace webatm::ui {

std::unique_ptr<InputWatch> createPolledInputWatch(int fd, std::function<void()> onReadableOrHangup);

// Calls the handler of every watch whose descriptor is ready, after waiting
// up to timeoutMs for one (-1: without limit). False when no watch exists.
bool serveReadyInput(int timeoutMs);

// The idle loop and the end of a polled backend (Toolkit::serveEvents,
// stopServing, abortAllModalRuns).
class PolledIdleLoop {
public:
    // Waits in real time: nothing but input can happen while idle.
    void serve() {
        stopped_ = false;
        while (!stopped_ && !ending_ && serveReadyInput(-1)) {
        }
    }
    void stop() { stopped_ = true; }
    void end() { ending_ = true; }
    bool ending() const { return ending_; }

private:
    bool stopped_ = false;
    bool ending_ = false;
};

}  // namespace webatm::ui
