/*
 * Holds each pending timer in two maps, one ordered by due time and id, one by id alone, so that
 * both the earliest timer and a cancelled one are found without a scan; whatever adds or removes a
 * timer must change both.
 */
#include "browser/event_loop.h"

#include <cmath>
#include <thread>

namespace webatm::host {

int EventLoop::schedule(double delayMs) {
    // NaN fails the comparison, so the negated test turns it into 0 as well.
    if (!(delayMs > 0) || !std::isfinite(delayMs)) delayMs = 0;
    auto when = Clock::now() + std::chrono::duration_cast<Clock::duration>(
                                   std::chrono::duration<double, std::milli>(delayMs));
    int id = ++lastId_;
    due_.emplace(std::make_pair(when, id), id);
    byId_.emplace(id, when);
    return id;
}

void EventLoop::cancel(int id) {
    auto it = byId_.find(id);
    if (it == byId_.end()) return;
    due_.erase({it->second, id});
    byId_.erase(it);
}

std::optional<int> EventLoop::next() {
    if (due_.empty()) return std::nullopt;
    auto first = due_.begin();
    std::this_thread::sleep_until(first->first.first);
    int id = first->second;
    due_.erase(first);
    byId_.erase(id);
    return id;
}

}  // namespace webatm::host
