// Secure PIN entry: the PIN is taken outside the page, in the card
// service's own PIN window or on the reader's PIN pad, and never passes
// through a property, a message of the host or a log. What one such entry
// came to is a SecurePinOutcome, whichever of the two took it, and both map
// to the page's result and uiSW12 through the same two functions.
#pragma once

#include <cstdint>

namespace webatm {

// The values of the property PinEntry.
enum class PinEntryMode : int32_t {
    PageBlock = 0,  // the page's PIN block (baBuf, Pin), as without the property
    Window = 1,     // the card service's PIN window
    PinPad = 2,     // the reader's PIN pad where the reader has one, else the window
};

// How a PIN entry outside the page ended.
enum class SecurePinEnd : uint8_t {
    CardAnswered,      // the card answered the command: statusWord
    ExchangeFailed,    // the exchange (or the reader's control call) broke off: pcscStatus
    Cancelled,         // the person cancelled, in the window or on the pad
    TimedOut,          // no PIN was entered in time
    NewPinsDiffer,     // the pad: the new PIN was not entered the same twice
    PadFailed,         // the pad refused the request or answered no status word
    WindowCannotOpen,  // no window can be opened here; nothing was asked
};

struct SecurePinOutcome {
    SecurePinEnd end = SecurePinEnd::CardAnswered;
    uint16_t statusWord = 0;  // SW1 * 256 + SW2, for CardAnswered
    int32_t pcscStatus = 0;   // the PC/SC status, for ExchangeFailed

    static constexpr SecurePinOutcome answered(uint16_t sw) { return {SecurePinEnd::CardAnswered, sw, 0}; }
    static constexpr SecurePinOutcome failed(int32_t status) { return {SecurePinEnd::ExchangeFailed, 0, status}; }
    static constexpr SecurePinOutcome ended(SecurePinEnd how) { return {how, 0, 0}; }
};

// The script methods VerifyPIN and ChangePIN: the card's answer gives 0
// with its status word in uiSW12; a broken exchange its PC/SC status
// (uiSW12 as the exchange left it); every other end -1001 with its own
// number (1020 to 1025) in uiSW12.
void settleMethodOutcome(const SecurePinOutcome& outcome, int64_t* result);

// The internal PIN check of the transactions: 90 00 gives 0, any other
// answer of the card -1001 with 1003; the rest as settleMethodOutcome.
int64_t settleCheckOutcome(const SecurePinOutcome& outcome);

}  // namespace webatm
