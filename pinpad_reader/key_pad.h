// The emulated reader's keys: what the person "types" arrives through the
// control socket (key_commands.h) and waits here until the pad asks for an
// entry. Keys typed before the pad asks are kept for its next entry, as a
// test types ahead of the call that prompts.
#pragma once

#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <optional>

#include "pinpad_reader/pin_entry.h"

namespace pinpad {

class KeyPad {
public:
    // One key: a digit, or one that ends the entry.
    enum class Key { Digit, Ok, Cancel, Timeout };

    void press(Key key, char digit = 0);
    void clear();

    // The next entry: the digits up to the key that ends it, or a time-out
    // when that key does not come within the limit. The key "Timeout" ends
    // it at once as the limit would (a person who walked away).
    Entry await(Prompt prompt, std::chrono::seconds limit);

    // The prompt of the entry the pad waits for, if any.
    std::optional<Prompt> waitingFor() const;
    // Entries that ended, since the reader started.
    unsigned entriesEnded() const;

private:
    struct Press {
        Key key;
        char digit;
    };
    mutable std::mutex mutex_;
    std::condition_variable pressed_;
    std::deque<Press> keys_;
    std::optional<Prompt> waiting_;
    unsigned ended_ = 0;
};

}  // namespace pinpad
