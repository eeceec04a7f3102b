// The host's connection with the browser: reads requests from the input,
// answers each one exactly once and in order on the output, and ends when
// the input ends or the output breaks. One thread: a method call runs to
// its end before the next request is taken; while it runs (its windows
// open), the input is still read, so a request that comes then is answered
// "busy" after the call's answer, and the input's end is noticed at once.
// From the first call on, the window toolkit's loop does all the waiting,
// between requests too, so the toolkit's events are always served.
#pragma once

#include <atomic>
#include <cstddef>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "host/toolkit_input_watch.h"
#include "host/dispatcher.h"
#include "host/frame_decoder.h"
#include "host/host_log.h"

namespace webatm::native {

// A message that stops arriving in the middle is dropped after this long.
inline constexpr int kStalledMessageMilliseconds = 1000;
// At most this many "busy" answers wait for the running call's answer; each
// one past them is sent at once, ahead of it, so a page that floods the host
// while a window is open cannot make it grow (docs/native-messaging.md).
inline constexpr std::size_t kMaxHeldAnswers = 1000;

class Connection {
public:
    Connection(int input, int output, HostLog& log);
    ~Connection();
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    // Serves until the input ends or the output breaks.
    void run();

private:
    // Waits for input, at most the stall time while a message is half read.
    void waitAndRead();
    void serveThroughToolkit();
    void abandonStalledMessage();
    // The toolkit's watches on the input and on the termination signals.
    void inputReady();
    void signalReady();
    // Reads once what the input holds: false at its end (or on an error).
    bool readOnce();
    void inputEnded();
    void answerPending();
    void answer(const FrameEvent& event);
    void callStarting();
    // Everything that arrived while the call ran, answered "busy".
    void drainDuringCall();
    // The output is shared with the reader watch's thread (its events).
    void send(const std::string& message);

    int input_;
    int output_;
    std::mutex outputMutex_;  // one frame at a time, and outputOpen_
    HostLog& log_;
    FrameDecoder decoder_;
    Dispatcher dispatcher_;
    std::deque<FrameEvent> pending_;
    std::vector<std::string> heldAnswers_;  // sent after the running call's answer, at most kMaxHeldAnswers
    std::unique_ptr<ToolkitInputWatch> watch_;  // made at the first call
    int signals_ = -1;  // the termination signals' descriptor, with the watch
    bool callRunning_ = false;
    bool inputArrived_ = false;  // while the toolkit serves between requests
    bool inWatch_ = false;
    bool inputOpen_ = true;
    std::atomic<bool> outputOpen_ = true;  // also closed by an event's write
};

}  // namespace webatm::native
