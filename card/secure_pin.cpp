// Secure PIN entry: the dispatch between the PIN window and the reader's
// PIN pad, and the card commands around the PIN typed in the window.
#include "card/secure_pin.h"

#include <cstring>
#include <string_view>

#include "card/card_state.h"
#include "card/exchange.h"
#include "card/file_commands.h"
#include "card/hex.h"
#include "card/pin_pad.h"
#include "card/result_codes.h"
#include "card/secret_wipe.h"
#include "card/secure_pin_entry.h"
#include "ui/PinDlg.h"
#include "webatm/settings.h"

namespace webatm {

namespace {

constexpr std::size_t kMinPinDigits = 6;
constexpr std::size_t kMaxPinDigits = 12;
constexpr std::size_t kPinBlockWidth = 16;
constexpr uint16_t kCompleted = 0x9000;
constexpr const char* kTransactionReference = "10";
constexpr uint8_t kTransactionReferenceByte = 0x10;
static_assert(kMaxPinDigits <= ui::kMaxPinDigits);

using PinBlock = FixedText<kPinBlockWidth + 1>;

PinEntryMode mode() { return static_cast<PinEntryMode>(g_card.PinEntry); }

bool modeKnown() {
    return mode() == PinEntryMode::Window || mode() == PinEntryMode::PinPad;
}

// The reader's own keypad takes the PIN where the page chose it and the
// reader has one.
bool padVerifies() { return mode() == PinEntryMode::PinPad && readerHasPinPad(); }
bool padChanges() { return mode() == PinEntryMode::PinPad && readerChangesPinOnPad(); }

uint8_t referenceByte(int32_t reference) { return static_cast<uint8_t>(reference & 0xFF); }

// The digits filled with F to the 16 characters of a PIN block.
void fillBlock(std::string_view digits, PinBlock& block) {
    char text[kPinBlockWidth];
    std::memset(text, 'F', sizeof text);
    std::memcpy(text, digits.data(), digits.size() < sizeof text ? digits.size() : sizeof text);
    block.assign(text, sizeof text);
    wipeBytes(text, sizeof text);
}

uint16_t statusWord() { return static_cast<uint16_t>(g_card.RecvBuffer[0] << 8 | g_card.RecvBuffer[1]); }

// A VERIFY or the write of a PIN block; the command buffer that carried the
// block is wiped at once.
SecurePinOutcome sendPinCommand(const char* ins, const char* p1, const char* p2, const PinBlock& block) {
    const int32_t status = TransmitCommand("00", ins, p1, p2, "08", block.c_str());
    wipeBytes(g_card.SendBuffer, sizeof g_card.SendBuffer);
    if (status != SCARD_S_SUCCESS) return SecurePinOutcome::failed(status);
    return SecurePinOutcome::answered(statusWord());
}

SecurePinOutcome verifyBlock(const char* reference, const PinBlock& block) {
    return sendPinCommand("20", "00", reference, block);
}

SecurePinOutcome windowEnd(ui::PinWindowEnd end) {
    switch (end) {
        case ui::PinWindowEnd::Cancelled: return SecurePinOutcome::ended(SecurePinEnd::Cancelled);
        case ui::PinWindowEnd::TimedOut: return SecurePinOutcome::ended(SecurePinEnd::TimedOut);
        case ui::PinWindowEnd::CannotOpen:
        case ui::PinWindowEnd::Entered: break;
    }
    return SecurePinOutcome::ended(SecurePinEnd::WindowCannotOpen);
}

// A PIN the card accepted is kept for the checks that follow; a refused one
// is not, so the next check asks again instead of spending another try.
void keepIfAccepted(const SecurePinOutcome& outcome, const PinBlock& block) {
    if (outcome.end == SecurePinEnd::CardAnswered && outcome.statusWord == kCompleted) {
        g_card.enteredPin = block;
    } else {
        g_card.enteredPin.wipe();
    }
}

// The PIN window asking its question, then what `use` makes of the PIN
// typed there, given as a PIN block wiped afterwards. Whatever comes of it
// replaces the PIN kept before.
template <class Use>
SecurePinOutcome withPinFromWindow(ui::PinQuestion question, Use use) {
    g_card.enteredPin.wipe();
    ui::PinDlg window(question, settings::kAllowURL, kMinPinDigits, kMaxPinDigits);
    const ui::PinWindowEnd end = window.runModal();
    if (end != ui::PinWindowEnd::Entered) return windowEnd(end);
    PinBlock block;
    const WipeOnExit wipeBlock(block);
    fillBlock(window.pin().view(), block);
    return use(window, block);
}

// The VERIFY with the reference given.
SecurePinOutcome verifyInWindow(const char* reference) {
    return withPinFromWindow(ui::PinQuestion::Verify, [reference](const ui::PinDlg&, PinBlock& block) {
        const SecurePinOutcome outcome = verifyBlock(reference, block);
        keepIfAccepted(outcome, block);
        return outcome;
    });
}

// The old PIN verified, then the new one written to the PIN file.
SecurePinOutcome changeInWindow() {
    return withPinFromWindow(ui::PinQuestion::Change, [](const ui::PinDlg& window, PinBlock& block) {
        const SecurePinOutcome old = verifyBlock(kTransactionReference, block);
        if (old.end != SecurePinEnd::CardAnswered || old.statusWord != kCompleted) return old;
        const int32_t selected = selectFile("00C2");
        if (selected != SCARD_S_SUCCESS) return SecurePinOutcome::failed(selected);
        fillBlock(window.newPin().view(), block);
        const SecurePinOutcome written = sendPinCommand("D2", "01", "04", block);
        keepIfAccepted(written, block);
        return written;
    });
}

std::string p2Of(int32_t reference) {
    const unsigned char byte = referenceByte(reference);  // its low eight bits
    return ByteToStr(1, &byte);
}

void refuse(int64_t* result, PluginError reason) {
    g_card.uiSW12 = reason;
    *result = kResultPluginError;
}

}  // namespace

bool secureEntryChosen() { return mode() != PinEntryMode::PageBlock; }

void secureVerifyPIN(int64_t* result) {
    if (!modeKnown()) return refuse(result, kErrPinEntryMode);
    if (g_card.bPq == 0) return refuse(result, kErrNoPinReference);
    if (padVerifies()) return settleMethodOutcome(verifyPinOnPad(referenceByte(g_card.bPq)), result);
    settleMethodOutcome(verifyInWindow(p2Of(g_card.bPq).c_str()), result);
}

void secureChangePIN(int64_t* result) {
    if (!modeKnown()) return refuse(result, kErrPinEntryMode);
    settleMethodOutcome(padChanges() ? changePinOnPad() : changeInWindow(), result);
}

int64_t secureCheckPIN() {
    int64_t result = kResultOk;
    if (!modeKnown()) {
        refuse(&result, kErrPinEntryMode);
        return result;
    }
    // The pad keeps nothing: the person types the PIN there at every check.
    if (padVerifies()) return settleCheckOutcome(verifyPinOnPad(kTransactionReferenceByte));
    if (g_card.enteredPin.empty()) return settleCheckOutcome(verifyInWindow(kTransactionReference));
    PinBlock block(g_card.enteredPin.view());
    const WipeOnExit wipeBlock(block);
    const SecurePinOutcome outcome = verifyBlock(kTransactionReference, block);
    keepIfAccepted(outcome, block);
    return settleCheckOutcome(outcome);
}

}  // namespace webatm
