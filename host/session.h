// One page's session with the card service: the hello with its site check,
// then property reads and writes and method calls, each answered with what
// it changed. The card state of the process is this page's alone (one host
// per page).
#pragma once

#include <string>

#include "host/reader_events.h"
#include "host/request.h"

namespace webatm::native {

// An answer with a line for the log that holds no value.
struct Answer {
    std::string message;
    std::string summary;
};

class Session {
public:
    // events: where the page's card and reader events go; without it a
    // watch request is refused.
    explicit Session(MessageOutput events = {}) : canWatch_(static_cast<bool>(events)), events_(std::move(events)) {}

    // The answer to a request that arrived while nothing else ran. A method
    // call may open windows and runs to its end before this returns.
    Answer answer(const Request& request);

    bool greeted() const { return greeted_; }
    bool pageAllowed() const { return pageAllowed_; }
    // Stops the events; none is written after this returns.
    void endEvents() { events_.stop(); }

private:
    Answer hello(int64_t id, const HelloRequest& request);
    Answer get(int64_t id, const GetRequest& request) const;
    Answer set(int64_t id, const SetRequest& request);
    Answer call(int64_t id, const CallRequest& request);
    Answer watch(int64_t id);

    bool greeted_ = false;
    bool pageAllowed_ = false;
    bool canWatch_;
    ReaderEvents events_;
};

}  // namespace webatm::native
