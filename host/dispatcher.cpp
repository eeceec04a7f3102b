/*
 * Routes an input event through parsing to the session and adds the logging and the support trace
 * around it. A framing error or a request that does not parse is answered without reaching the
 * session. While a method runs, answerWhileBusy takes the events instead; it parses them the same
 * way but leaves the session alone. Both public methods wrap an untraced one, so whichever path
 * that returns by, its answer is traced in one place.
 */
#include "host/dispatcher.h"

#include "host/answers.h"
#include "host/request_log.h"
#include "host/request_parser.h"
#include "support_trace/support_trace.h"

namespace webatm::native {
namespace {

// Callers pass no Message event, so what is not TooLong is Truncated. Neither has a parsed body,
// hence no id.
Answer frameError(const FrameEvent& event) {
    if (event.kind == FrameEvent::Kind::TooLong) {
        return {errorAnswer(std::nullopt, ErrorCode::TooLong,
                            "a request may have at most " + std::to_string(kMaxRequestBytes) + " bytes"),
                "message too long"};
    }
    return {errorAnswer(std::nullopt, ErrorCode::Truncated, "the message ended before its announced length"),
            "message truncated"};
}

Answer readerError(const RequestError& error) {
    return {errorAnswer(error.id, error.code, error.message), describe(error)};
}

}  // namespace

Answer Dispatcher::answer(const FrameEvent& event, const std::function<void()>& callStarting) {
    Answer reply = answerUntraced(event, callStarting);
    // Asked for after the answer is made, since a hello can start the trace inside answerUntraced
    // and its own answer then belongs in it.
    if (auto* trace = support::activeTrace()) trace->answer(reply.message);
    return reply;
}

Answer Dispatcher::answerUntraced(const FrameEvent& event, const std::function<void()>& callStarting) {
    if (event.kind != FrameEvent::Kind::Message) {
        Answer reply = frameError(event);
        log_.line(reply.summary);
        return reply;
    }
    ParsedRequest parsed = parseRequest(event.body);
    if (const auto* error = std::get_if<RequestError>(&parsed)) {
        Answer reply = readerError(*error);
        log_.line(reply.summary);
        return reply;
    }
    const Request& request = std::get<Request>(parsed);
    // A page's session is traced from its hello on, when the customer asked.
    if (std::holds_alternative<HelloRequest>(request.body) && !session_.greeted()) support::startTraceIfWished();
    // Follows the start above, so the hello that starts a trace is recorded too. A request that
    // failed to parse has already returned, so only its answer is traced.
    if (auto* trace = support::activeTrace()) trace->request(event.body);
    // A call before the hello does not count as running: callStarting is not run, and the session
    // alone decides the answer.
    bool isCall = std::holds_alternative<CallRequest>(request.body) && session_.greeted();
    if (isCall) {
        log_.line(describe(request) + ": running");
        if (callStarting) callStarting();
    }
    Answer reply = session_.answer(request);
    log_.line(describe(request) + ": " + reply.summary);
    return reply;
}

Answer Dispatcher::answerWhileBusy(const FrameEvent& event) {
    Answer reply = answerWhileBusyUntraced(event);
    if (auto* trace = support::activeTrace()) {
        // A framing error carries no message to record, so the trace gets just its answer.
        if (event.kind == FrameEvent::Kind::Message) trace->request(event.body);
        trace->answer(reply.message);
    }
    return reply;
}

Answer Dispatcher::answerWhileBusyUntraced(const FrameEvent& event) {
    if (event.kind != FrameEvent::Kind::Message) return frameError(event);
    ParsedRequest parsed = parseRequest(event.body);
    if (const auto* error = std::get_if<RequestError>(&parsed)) return readerError(*error);
    const Request& request = std::get<Request>(parsed);
    Answer reply{errorAnswer(request.id, ErrorCode::Busy, "a method was running; nothing of this request was done"),
                 describe(request) + " while a method ran: busy"};
    log_.line(reply.summary);
    return reply;
}

}  // namespace webatm::native
