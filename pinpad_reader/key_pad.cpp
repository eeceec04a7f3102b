// The emulated reader's keys (see key_pad.h).
#include "pinpad_reader/key_pad.h"

namespace pinpad {

// The lock is released before the notify so that a woken await can take the mutex at once.
void KeyPad::press(Key key, char digit) {
    {
        std::lock_guard lock(mutex_);
        keys_.push_back({key, digit});
    }
    pressed_.notify_all();
}

void KeyPad::clear() {
    std::lock_guard lock(mutex_);
    // Digits are overwritten before they are dropped. Those that a running await has already taken
    // are not affected.
    for (Press& press : keys_) press.digit = 0;
    keys_.clear();
}

Entry KeyPad::await(Prompt prompt, std::chrono::seconds limit) {
    std::unique_lock lock(mutex_);
    waiting_ = prompt;
    // The deadline is fixed once, so the limit covers the whole entry and is not renewed by each
    // key.
    const auto deadline = std::chrono::steady_clock::now() + limit;
    Entry entry;
    for (;;) {
        // Keys typed ahead satisfy the predicate at once. Keys after the ending one stay queued: 1
        // 2 OK 3 OK serves two entries, "12" and "3".
        if (!pressed_.wait_until(lock, deadline, [this] { return !keys_.empty(); })) {
            entry.end = EntryEnd::Timeout;
            break;
        }
        const Press press = keys_.front();
        keys_.front().digit = 0;
        keys_.pop_front();
        if (press.key == Key::Digit) {
            entry.digits.push_back(press.digit);
            continue;
        }
        entry.end = press.key == Key::Ok ? EntryEnd::Ok : press.key == Key::Cancel ? EntryEnd::Cancel : EntryEnd::Timeout;
        break;
    }
    waiting_.reset();
    ++ended_;
    return entry;
}

std::optional<Prompt> KeyPad::waitingFor() const {
    std::lock_guard lock(mutex_);
    return waiting_;
}

unsigned KeyPad::entriesEnded() const {
    std::lock_guard lock(mutex_);
    return ended_;
}

}  // namespace pinpad
