/*
 * Each watch enters itself in a shared list when built and leaves it when destroyed; the list owns
 * nothing. serveReadyInput polls a copy of that list once and calls the ready handlers, and
 * serveEvents repeats this until its time is up, it is stopped or no watch is left.
 */
#include "ui/polled_input_watch.h"

#include <poll.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <vector>

namespace webatm::ui {
namespace {

class PolledWatch;

std::vector<PolledWatch*>& watches() {
    static std::vector<PolledWatch*> all;
    return all;
}

class PolledWatch : public InputWatch {
public:
    PolledWatch(int fd, std::function<void()> onReady) : fd(fd), onReady(std::move(onReady)) {
        watches().push_back(this);
    }
    ~PolledWatch() override { std::erase(watches(), this); }
    int fd;
    std::function<void()> onReady;
};

// Compares pointers without following them, so it may be asked about a destroyed watch.
bool stillWatched(const PolledWatch* watch) {
    return std::find(watches().begin(), watches().end(), watch) != watches().end();
}

}  // namespace

std::unique_ptr<InputWatch> createPolledInputWatch(int fd, std::function<void()> onReadableOrHangup) {
    return std::make_unique<PolledWatch>(fd, std::move(onReadableOrHangup));
}

bool serveReadyInput(int timeoutMs) {
    // A handler may end any watch, or add one: work on a copy, check each.
    const std::vector<PolledWatch*> now = watches();
    if (now.empty()) return false;
    std::vector<pollfd> fds;
    for (const PolledWatch* w : now) fds.push_back(pollfd{w->fd, POLLIN, 0});
    int ready = 0;
    do {
        ready = poll(fds.data(), fds.size(), timeoutMs);
    } while (ready < 0 && errno == EINTR);
    for (std::size_t i = 0; ready > 0 && i < fds.size(); ++i) {
        // Any event counts, not just POLLIN, so hangups and errors reach the handler too.
        if (fds[i].revents != 0 && stillWatched(now[i])) now[i]->onReady();
    }
    return true;
}

void PolledInputToolkit::serveEvents(int timeoutMs) {
    using Clock = std::chrono::steady_clock;
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    // A stop requested before this run is forgotten, whereas ending_ stays set for good.
    stopped_ = false;
    while (!stopped_ && !ending_) {
        int wait = -1;
        if (timeoutMs >= 0) {
            // Rounded up, so 0.4 ms left waits 1 ms instead of returning early.
            auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
            if (left <= 0) return;
            wait = static_cast<int>(left);
        }
        if (!serveReadyInput(wait)) return;
    }
}

}  // namespace webatm::ui
