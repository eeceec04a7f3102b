// The card service's own PIN window: the PIN is typed here, outside the
// bank's page, which never sees it. Titled, modal, kept above the other
// windows with the whole keyboard while it is open; it shows the allowed
// host and what is asked, takes digits only, masked, of the lengths the card
// allows, and ends by itself when no PIN comes in time.
#pragma once

#include <cstddef>
#include <memory>
#include <string>

#include "ui/pin_digits.h"
#include "ui/toolkit.h"

namespace webatm::ui {

enum class PinQuestion {
    Verify,  // the PIN
    Change,  // the old PIN, the new one, the new one again
};

enum class PinWindowEnd { Entered, Cancelled, TimedOut, CannotOpen };

// Seconds the window waits for the person.
inline constexpr int kPinWindowSeconds = 60;

class PinDlg {
public:
    // `host` is shown as the site that asks; held by reference until runModal returns.
    PinDlg(PinQuestion question, const char* host, std::size_t minDigits, std::size_t maxDigits);

    // Builds the window, runs it modally, hides it. Run once per object.
    PinWindowEnd runModal();

    // After Entered: the PIN (Verify) or the old PIN (Change), and for a
    // change the new PIN, entered twice alike. Wiped with the object.
    const PinDigits& pin() const { return pin_; }
    const PinDigits& newPin() const { return newPin_; }

    // Handlers bound to the controls and the one-second timer.
    void btn_ok();
    void btn_cancel();
    void tick();

private:
    void build();
    PinField& addField(const char* name, const char* label, double y);
    void end(PinWindowEnd how);
    bool lengthsAllowed();
    void say(const std::string& text);
    void wipeFields();

    PinQuestion question_;
    const char* host_;
    std::size_t minDigits_;
    std::size_t maxDigits_;
    int remaining_ = kPinWindowSeconds;
    PinWindowEnd end_ = PinWindowEnd::TimedOut;
    bool ended_ = false;
    std::unique_ptr<Window> window_;
    std::unique_ptr<Timer> timer_;
    PinField* fields_[3] = {};
    std::size_t fieldCount_ = 0;
    TextControl* message_ = nullptr;
    TextControl* clock_ = nullptr;
    PinDigits pin_;
    PinDigits newPin_;
};

}  // namespace webatm::ui
