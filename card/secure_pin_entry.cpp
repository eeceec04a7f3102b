// One outcome of a PIN entry outside the page, as the page learns it.
#include "card/secure_pin_entry.h"

#include "card/card_state.h"
#include "card/result_codes.h"

namespace webatm {

namespace {

constexpr uint16_t kCompleted = 0x9000;

// The plug-in's own number for an entry that ended without the card's
// answer or a PC/SC status.
PluginError numberOf(SecurePinEnd end) {
    switch (end) {
        case SecurePinEnd::Cancelled: return kErrPinEntryCancelled;
        case SecurePinEnd::TimedOut: return kErrPinEntryTimedOut;
        case SecurePinEnd::NewPinsDiffer: return kErrNewPinsDiffer;
        case SecurePinEnd::WindowCannotOpen: return kErrPinWindowCannotOpen;
        case SecurePinEnd::PadFailed:
        case SecurePinEnd::CardAnswered:
        case SecurePinEnd::ExchangeFailed: break;
    }
    return kErrPinPadFailed;
}

}  // namespace

void settleMethodOutcome(const SecurePinOutcome& outcome, int64_t* result) {
    switch (outcome.end) {
        case SecurePinEnd::CardAnswered:
            g_card.uiSW12 = outcome.statusWord;
            *result = kResultOk;
            return;
        case SecurePinEnd::ExchangeFailed:
            *result = outcome.pcscStatus;
            return;
        default:
            g_card.uiSW12 = numberOf(outcome.end);
            *result = kResultPluginError;
            return;
    }
}

int64_t settleCheckOutcome(const SecurePinOutcome& outcome) {
    int64_t result = kResultOk;
    settleMethodOutcome(outcome, &result);
    if (outcome.end == SecurePinEnd::CardAnswered && outcome.statusWord != kCompleted) {
        g_card.uiSW12 = kErrPinRefused;
        return kResultPluginError;
    }
    return result;
}

}  // namespace webatm
