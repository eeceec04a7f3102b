#include "host/connection.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <iterator>

#include "host/frame_writer.h"
#include "host/secret_memory.h"
#include "host/termination.h"

namespace webatm::native {
namespace {

constexpr std::size_t kReadChunk = 64 * 1024;

}  // namespace

Connection::Connection(int input, int output, HostLog& log)
    : input_(input), output_(output), log_(log),
      dispatcher_(log, [this](const std::string& event) { send(event); }) {}

Connection::~Connection() {
    dispatcher_.endEvents();  // the watch's thread writes through this object
    watch_.reset();
    if (signals_ >= 0) ::close(signals_);
}

void Connection::run() {
    while (inputOpen_ && outputOpen_) {
        waitAndRead();
        answerPending();
    }
    dispatcher_.endEvents();
}

void Connection::waitAndRead() {
    if (watch_) {
        serveThroughToolkit();
        return;
    }
    pollfd watched{input_, POLLIN, 0};
    int timeout = decoder_.midMessage() ? kStalledMessageMilliseconds : -1;
    int ready = waitForInput(watched, timeout);
    if (ready < 0 && errno == EINTR) {
        if (terminationRequested()) inputEnded();
        return;
    }
    if (ready == 0) {
        abandonStalledMessage();
        return;
    }
    if (ready < 0 || !readOnce()) inputEnded();
}

// Each read ends the serving, so the stall time counts from the last bytes
// as it does in waitForInput.
void Connection::serveThroughToolkit() {
    const bool midMessage = decoder_.midMessage();
    inputArrived_ = false;
    watch_->serve(midMessage ? kStalledMessageMilliseconds : -1);
    if (midMessage && !inputArrived_ && inputOpen_) abandonStalledMessage();
}

void Connection::abandonStalledMessage() {
    std::vector<FrameEvent> events;
    decoder_.abandonMessage(events);
    std::move(events.begin(), events.end(), std::back_inserter(pending_));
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
    explicit_bzero(buffer, static_cast<std::size_t>(n));  // a request may hold a PIN
    std::move(events.begin(), events.end(), std::back_inserter(pending_));
    return true;
}

void Connection::inputEnded() {
    if (!inputOpen_) return;
    inputOpen_ = false;
    std::vector<FrameEvent> events;
    decoder_.abandonMessage(events);
    std::move(events.begin(), events.end(), std::back_inserter(pending_));
    log_.line(inWatch_ ? "input ended while a window was open" : "input ended");
    // A window that is open now closes, and none opens any more: the call
    // that opened it ends at once.
    if (callRunning_) ToolkitInputWatch::endAllWindows();
}

void Connection::answerPending() {
    while (!pending_.empty() && outputOpen_) {
        FrameEvent event = std::move(pending_.front());
        pending_.pop_front();
        if (!callRunning_) {
            answer(event);
        } else if (heldAnswers_.size() < kMaxHeldAnswers) {
            heldAnswers_.push_back(dispatcher_.answerWhileBusy(event).message);
        } else {
            send(dispatcher_.answerWhileBusy(event).message);  // past the bound: at once
        }
    }
    wipeStackBelow();
}

void Connection::answer(const FrameEvent& event) {
    Answer reply = dispatcher_.answer(event, [this] { callStarting(); });
    if (!callRunning_) {
        send(reply.message);
        return;
    }
    drainDuringCall();
    callRunning_ = false;
    if (!inputOpen_) return;  // nobody reads the answer any more
    send(reply.message);
    for (const std::string& held : heldAnswers_) send(held);
    heldAnswers_.clear();
}

void Connection::callStarting() {
    callRunning_ = true;
    if (watch_) return;
    signals_ = terminationSignalDescriptor();
    // The toolkit calls in from C: nothing may be thrown back through it.
    watch_ = std::make_unique<ToolkitInputWatch>(
        input_, signals_, [this]() noexcept { inputReady(); }, [this]() noexcept { signalReady(); });
}

// While a call runs its window is open: what arrives is answered "busy"
// from here. Between requests the serving ends, and run() answers it.
void Connection::inputReady() {
    const bool duringCall = callRunning_;
    inWatch_ = duringCall;
    try {
        if (!readOnce()) inputEnded();
        if (duringCall) answerPending();
    } catch (...) {
        log_.line(duringCall ? "no memory for the input during a call: ending" : "no memory for the input: ending");
        inputEnded();
    }
    inWatch_ = false;
    if (duringCall) return;
    inputArrived_ = true;
    watch_->stopServing();
}

void Connection::signalReady() {
    takeTerminationSignals(signals_);
    if (!terminationRequested()) return;
    inputEnded();
    if (!callRunning_) watch_->stopServing();
}

void Connection::drainDuringCall() {
    pollfd watched{input_, POLLIN, 0};
    // Answered as read, so a flood keeps to the bound of the held answers.
    while (inputOpen_ && ::poll(&watched, 1, 0) > 0) {
        if (!readOnce()) inputEnded();
        answerPending();
    }
    answerPending();
}

void Connection::send(const std::string& message) {
    std::lock_guard lock(outputMutex_);
    if (!outputOpen_) return;
    WriteOutcome outcome = writeFrame(output_, message);
    if (outcome == WriteOutcome::TooLong) log_.line("an answer over the browser's limit was not sent");
    if (outcome == WriteOutcome::Closed) {
        outputOpen_ = false;
        log_.line("output closed");
    }
}

}  // namespace webatm::native
