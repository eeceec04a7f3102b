#include "host/connection.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>

#include "host/answers.h"
#include "host/frame_writer.h"
#include "host/request_log.h"
#include "host/request_parser.h"

namespace webatm::native {
namespace {

constexpr std::size_t kReadChunk = 64 * 1024;

std::string frameError(const FrameEvent& event) {
    if (event.kind == FrameEvent::Kind::TooLong) {
        return errorAnswer(std::nullopt, ErrorCode::TooLong,
                           "a request may have at most " + std::to_string(kMaxRequestBytes) + " bytes");
    }
    return errorAnswer(std::nullopt, ErrorCode::Truncated, "the message ended before its announced length");
}

}  // namespace

Connection::Connection(int input, int output, HostLog& log) : input_(input), output_(output), log_(log) {}

void Connection::run() {
    while (inputOpen_ && outputOpen_) {
        waitAndRead();
        answerPending();
    }
}

void Connection::waitAndRead() {
    pollfd watched{input_, POLLIN, 0};
    int timeout = decoder_.midMessage() ? kStalledMessageMilliseconds : -1;
    int ready = ::poll(&watched, 1, timeout);
    if (ready < 0 && errno == EINTR) return;
    if (ready == 0) {
        std::vector<FrameEvent> events;
        decoder_.abandonMessage(events);
        pending_.insert(pending_.end(), std::make_move_iterator(events.begin()),
                        std::make_move_iterator(events.end()));
        return;
    }
    if (ready < 0 || !readOnce()) inputEnded();
}

bool Connection::readOnce() {
    char buffer[kReadChunk];
    ssize_t n;
    do {
        n = ::read(input_, buffer, sizeof(buffer));
    } while (n < 0 && errno == EINTR);
    if (n <= 0) return false;
    std::vector<FrameEvent> events;
    decoder_.feed(std::span<const char>(buffer, static_cast<std::size_t>(n)), events);
    pending_.insert(pending_.end(), std::make_move_iterator(events.begin()), std::make_move_iterator(events.end()));
    return true;
}

void Connection::inputEnded() {
    if (!inputOpen_) return;
    inputOpen_ = false;
    std::vector<FrameEvent> events;
    decoder_.abandonMessage(events);
    for (FrameEvent& event : events) pending_.push_back(std::move(event));
    log_.line("input ended");
    // A window that is open now closes, and none opens any more: the call
    // that opened it ends at once.
    if (callRunning_) CallInputWatch::endAllWindows();
}

void Connection::answerPending() {
    while (!pending_.empty() && outputOpen_) {
        FrameEvent event = std::move(pending_.front());
        pending_.pop_front();
        if (callRunning_) {
            answerAsBusy(std::move(event));
        } else {
            answer(std::move(event));
        }
    }
}

void Connection::answer(FrameEvent event) {
    if (event.kind != FrameEvent::Kind::Message) {
        log_.line(event.kind == FrameEvent::Kind::TooLong ? "message too long" : "message truncated");
        send(frameError(event));
        return;
    }
    answer(parseRequest(event.body));
}

void Connection::answer(ParsedRequest parsed) {
    if (const auto* error = std::get_if<RequestError>(&parsed)) {
        log_.line(describe(*error));
        send(errorAnswer(error->id, error->code, error->message));
        return;
    }
    const Request& request = std::get<Request>(parsed);
    if (std::holds_alternative<CallRequest>(request.body) && session_.greeted()) {
        runCall(request);
        return;
    }
    Answer reply = session_.answer(request);
    log_.line(describe(request) + ": " + reply.summary);
    send(reply.message);
}

void Connection::runCall(const Request& request) {
    // The watch serves the input while a window of the call is open.
    if (!watch_) {
        watch_ = std::make_unique<CallInputWatch>(input_, [this] {
            if (!readOnce()) inputEnded();
            answerPending();
        });
    }
    log_.line(describe(request) + ": running");
    callRunning_ = true;
    Answer reply = session_.answer(request);
    drainDuringCall();
    callRunning_ = false;
    log_.line(describe(request) + ": " + reply.summary);
    if (!inputOpen_) return;  // nobody reads the answer any more
    send(reply.message);
    for (const std::string& held : heldAnswers_) send(held);
    heldAnswers_.clear();
}

void Connection::drainDuringCall() {
    pollfd watched{input_, POLLIN, 0};
    while (inputOpen_ && ::poll(&watched, 1, 0) > 0) {
        if (!readOnce()) inputEnded();
    }
    answerPending();
}

void Connection::answerAsBusy(FrameEvent event) {
    if (event.kind != FrameEvent::Kind::Message) {
        heldAnswers_.push_back(frameError(event));
        return;
    }
    ParsedRequest parsed = parseRequest(event.body);
    if (const auto* error = std::get_if<RequestError>(&parsed)) {
        heldAnswers_.push_back(errorAnswer(error->id, error->code, error->message));
        return;
    }
    const Request& request = std::get<Request>(parsed);
    log_.line(describe(request) + " while a method ran: busy");
    heldAnswers_.push_back(errorAnswer(request.id, ErrorCode::Busy,
                                       "a method was running; nothing of this request was done"));
}

void Connection::send(const std::string& message) {
    if (!outputOpen_) return;
    WriteOutcome outcome = writeFrame(output_, message);
    if (outcome == WriteOutcome::Closed) {
        outputOpen_ = false;
        log_.line("output closed");
    }
}

}  // namespace webatm::native
