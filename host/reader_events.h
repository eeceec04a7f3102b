// The page's card and reader events over native messaging: the watch its
// "watch" request starts, each event written as a message of its own, at
// once, also while a method runs (docs/native-messaging.md).
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "card/reader_watch.h"

namespace webatm::native {

// Writes one message to the browser; callable from any thread.
using MessageOutput = std::function<void(const std::string& message)>;

// {"type":"event","event":"cardinserted","reader":"..."}: the reader's name
// and what happened, nothing of the card.
std::string eventMessage(const ReaderEvent& event);

class ReaderEvents {
public:
    explicit ReaderEvents(MessageOutput output) : output_(std::move(output)) {}

    // Starts the watch, once; true once it knows every reader's state (so
    // a change from then on is sent).
    bool start();
    // Stops the watch; no event is written after this returns.
    void stop() { watch_.reset(); }

private:
    MessageOutput output_;
    std::unique_ptr<ReaderWatch> watch_;
};

}  // namespace webatm::native
