// Turns each event of the input (a message, or a framing error) into its
// answer: the message reader first, then the session. Knows nothing of
// descriptors, so the connection, the fuzzer and the benchmark share it.
#pragma once

#include <functional>

#include "host/frame_decoder.h"
#include "host/host_log.h"
#include "host/session.h"

namespace webatm::native {

class Dispatcher {
public:
    // events: where the page's card and reader events go (none: refused).
    explicit Dispatcher(HostLog& log, MessageOutput events = {}) : log_(log), session_(std::move(events)) {}

    // The answer to the event. For a method call, callStarting runs first,
    // then the method, which may open windows, to its end.
    Answer answer(const FrameEvent& event, const std::function<void()>& callStarting = {});
    // The answer to an event that came while a method ran: "busy" for a
    // request (nothing of it is done), the error for anything else.
    Answer answerWhileBusy(const FrameEvent& event);
    // No event is written after this returns.
    void endEvents() { session_.endEvents(); }

private:
    // The same, before the support trace (when on) takes the answer.
    Answer answerUntraced(const FrameEvent& event, const std::function<void()>& callStarting);
    Answer answerWhileBusyUntraced(const FrameEvent& event);

    HostLog& log_;
    Session session_;
};

}  // namespace webatm::native
