// The page's timers (setTimeout, setInterval) on real time: the loop
// sleeps until the next one is due and hands out its id; the script side
// keeps what each id runs. Timers due at the same moment run in the order
// they were set.
#ifndef WEBATM_HOST_EVENT_LOOP_H
#define WEBATM_HOST_EVENT_LOOP_H

#include <chrono>
#include <map>
#include <optional>
#include <utility>

namespace webatm::host {

class EventLoop {
public:
    using Clock = std::chrono::steady_clock;

    // A new timer due after delay milliseconds (negative or not a number
    // counts as 0); its id is never 0.
    int schedule(double delayMs);
    // Forgets the timer; unknown ids are ignored.
    void cancel(int id);
    bool idle() const { return due_.empty(); }
    // When the earliest timer is due (call only when not idle).
    Clock::time_point nextDue() const { return due_.begin()->first.first; }
    // Waits for the earliest timer and takes it off the queue; nullopt
    // when none is left.
    std::optional<int> next();

private:
    std::map<std::pair<Clock::time_point, int>, int> due_;  // (when, order) -> id
    std::map<int, Clock::time_point> byId_;
    int lastId_ = 0;
};

}  // namespace webatm::host

#endif
