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

// The input side of a backend without a main loop of its own (headless,
// no windows): polled watches, the idle loop waiting in real time (nothing
// but input can happen while idle), and the end of every run.
class PolledInputToolkit : public Toolkit {
public:
    std::unique_ptr<InputWatch> watchInput(int fd, std::function<void()> onReadableOrHangup) override {
        return createPolledInputWatch(fd, std::move(onReadableOrHangup));
    }
    void serveEvents(int timeoutMs) override;
    void stopServing() override { stopped_ = true; }
    void abortAllModalRuns() override { ending_ = true; }

protected:
    // True once abortAllModalRuns was called: every run returns at once.
    bool ending() const { return ending_; }

private:
    bool stopped_ = false;
    bool ending_ = false;
};

}  // namespace webatm::ui
