/*
 * Turns reader events into JSON messages and hands them to the output from a watch created on the
 * first start().
 */
#include "host/reader_events.h"

#include <nlohmann/json.hpp>

namespace webatm::native {
namespace {

// How long the watch request waits for the readers' states to be known.
constexpr int kWatchingWithinMs = 3000;

}  // namespace

std::string eventMessage(const ReaderEvent& event) {
    nlohmann::ordered_json message{{"type", "event"}, {"event", pageEventName(event.kind)}, {"reader", event.reader}};
    if (event.kind == ReaderEventKind::ReaderAdded) message["change"] = "added";
    if (event.kind == ReaderEventKind::ReaderRemoved) message["change"] = "removed";
    // A reader name that isn't valid UTF-8 gets replacement characters; the default handler would
    // throw.
    return message.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

bool ReaderEvents::start() {
    if (!watch_) {
        // Captures a copy of the output, not this object.
        watch_ = std::make_unique<ReaderWatch>([output = output_](const ReaderEvent& event) {
            output(eventMessage(event));
        });
    }
    // After a timeout the watch stays, and another start() waits on it again.
    return watch_->waitUntilWatching(kWatchingWithinMs);
}

}  // namespace webatm::native
