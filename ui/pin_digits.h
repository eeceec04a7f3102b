// The digits of one PIN taken from the PIN window: a fixed buffer that is
// wiped when it is filled again, when asked, and when it goes.
#pragma once

#include <cstddef>
#include <cstring>
#include <string_view>

#include "ui/toolkit.h"

namespace webatm::ui {

// The longest PIN the window takes.
inline constexpr std::size_t kMaxPinDigits = 12;

class PinDigits {
public:
    PinDigits() = default;
    PinDigits(const PinDigits&) = delete;
    PinDigits& operator=(const PinDigits&) = delete;
    ~PinDigits() { wipe(); }

    // Takes what the field holds, which leaves it empty.
    void takeFrom(PinField& field) {
        wipe();
        count_ = field.takeDigits(digits_, sizeof digits_);
    }
    void wipe() {
        explicit_bzero(digits_, sizeof digits_);
        count_ = 0;
    }
    std::string_view view() const { return std::string_view(digits_, count_); }
    std::size_t size() const { return count_; }
    bool sameAs(const PinDigits& other) const { return view() == other.view(); }

private:
    char digits_[kMaxPinDigits] = {};
    std::size_t count_ = 0;
};

}  // namespace webatm::ui
