// The PIN on the reader's keypad (see pin_pad.h): the verify and modify
// structures of reader.h built from pin_pad_layouts.h, and the pad's answer
// turned into the outcome of an exchange.
#include "card/pin_pad.h"

#include <reader.h>

#include <algorithm>
#include <array>
#include <cstring>

#include "card/card_state.h"
#include "card/file_commands.h"
#include "card/pcsc_call.h"
#include "card/pin_pad_features.h"
#include "card/pin_pad_layouts.h"

namespace webatm {

namespace {

// What a pad answers instead of the card's status word (PC/SC part 10).
enum PadAnswer : int32_t {
    // The values are written as enterOnPad assembles them, first byte high: an answer ending in 64
    // 01 is compared as 0x6401.
    kPadAnswerTimedOut = 0x6400,
    kPadAnswerCancelled = 0x6401,
    kPadAnswerEntriesDiffer = 0x6402,
    kPadAnswerLengthRefused = 0x6403,
    kPadAnswerStructureRefused = 0x6B80,
};

constexpr DWORD kStatusWordLength = 2;

// The command after the structure's fixed part: its header, then the PIN
// block's template, all fill.
template <std::size_t N>
void putCommand(std::array<uint8_t, N>& structure, std::size_t at, const std::array<uint8_t, 5>& header) {
    // at is the size of the fixed part, so the command follows it without a gap. For VERIFY the 5
    // header bytes land at 19 to 23 and the 8 fill bytes at 24 to 31, which exactly fills the
    // 32-byte structure.
    std::copy(header.begin(), header.end(), structure.begin() + at);
    std::fill_n(structure.begin() + at + kCommandHeaderLength, kCardPinBlock.blockLength, kCardPinBlock.fill);
}

std::array<uint8_t, kVerifyStructureLength> verifyStructure(uint8_t reference) {
    // Value-initialised, so the members not set below go to the reader as zero.
    PIN_VERIFY_STRUCTURE fixed{};
    fixed.bTimerOut = kPadTimeoutSeconds;
    fixed.bTimerOut2 = kPadAfterKeySeconds;
    fixed.bmFormatString = kCardPinBlock.formatString;
    fixed.bmPINBlockString = kCardPinBlock.blockString;
    fixed.bmPINLengthFormat = kCardPinBlock.lengthFormat;
    // Lengths 6 and 12 give 0x060C.
    fixed.wPINMaxExtraDigit = kPadPinLengths;
    fixed.bEntryValidationCondition = kPadValidationKey;
    fixed.bNumberMessage = 1;
    fixed.wLangId = kPadLanguage;
    fixed.bMsgIndex = kPadMessageEnterPin;
    // Counts the command alone, not the fixed part: 5 header bytes and 8 of PIN block make 13.
    fixed.ulDataLength = commandLength(kPadVerify);
    std::array<uint8_t, kVerifyStructureLength> structure{};
    std::memcpy(structure.data(), &fixed, sizeof fixed);
    std::array<uint8_t, 5> header = kPadVerify.header;
    // Changes the local copy only; kPadVerify keeps its own reference for the next call.
    header[3] = reference;
    putCommand(structure, sizeof fixed, header);
    return structure;
}

std::array<uint8_t, kModifyStructureLength> modifyStructure() {
    PIN_MODIFY_STRUCTURE fixed{};
    fixed.bTimerOut = kPadTimeoutSeconds;
    fixed.bTimerOut2 = kPadAfterKeySeconds;
    fixed.bmFormatString = kCardPinBlock.formatString;
    fixed.bmPINBlockString = kCardPinBlock.blockString;
    fixed.bmPINLengthFormat = kCardPinBlock.lengthFormat;
    fixed.bInsertionOffsetOld = 0;  // no current PIN in this command
    // Offset 0 puts the new PIN at the start of the data field, which holds nothing but the PIN
    // block.
    fixed.bInsertionOffsetNew = 0;
    fixed.wPINMaxExtraDigit = kPadPinLengths;
    fixed.bConfirmPIN = kPadNewPinConfirmed;
    fixed.bEntryValidationCondition = kPadValidationKey;
    // Two prompts, one for each entry of the new PIN. The third index below just repeats the
    // confirmation prompt.
    fixed.bNumberMessage = 2;
    fixed.wLangId = kPadLanguage;
    fixed.bMsgIndex1 = kPadMessageNewPin;
    fixed.bMsgIndex2 = kPadMessageConfirmPin;
    fixed.bMsgIndex3 = kPadMessageConfirmPin;
    fixed.ulDataLength = commandLength(kPadWritePin);
    std::array<uint8_t, kModifyStructureLength> structure{};
    std::memcpy(structure.data(), &fixed, sizeof fixed);
    putCommand(structure, sizeof fixed, kPadWritePin.header);
    return structure;
}

// One entry on the pad. The reader's answer lands where an exchange's
// would (RecvBuffer, RecvLength).
template <std::size_t N>
SecurePinOutcome enterOnPad(DWORD code, const std::array<uint8_t, N>& structure) {
    CardState& c = g_card;
    // Cleared before the first possible return, so no failure leaves an earlier exchange's answer
    // to be taken for this one.
    std::memset(c.RecvBuffer, 0, sizeof c.RecvBuffer);
    c.RecvLength = 0;
    // A code of 0 means the reader lacks the feature, so the entry fails here without calling the
    // reader.
    if (code == 0) return SecurePinOutcome::failed(pcsc::toResult(SCARD_E_UNSUPPORTED_FEATURE));
    DWORD received = 0;
    // The call blocks while the person types. Unlike transmit, control does not pass the exchange
    // to the trace.
    const int32_t status = pcsc::control(c.hCard, code, structure.data(), static_cast<DWORD>(structure.size()),
                                         c.RecvBuffer, kMaxResponseLength, &received);
    if (status != SCARD_S_SUCCESS) return SecurePinOutcome::failed(status);
    // Keeps the two index calculations below inside the bytes the buffer was offered for.
    received = std::min<DWORD>(received, kMaxResponseLength);
    if (received < kStatusWordLength) {
        // A lone byte is no status word, so it is wiped and RecvLength stays 0.
        std::memset(c.RecvBuffer, 0, sizeof c.RecvBuffer);
        return SecurePinOutcome::ended(SecurePinEnd::PadFailed);
    }
    c.RecvLength = static_cast<int32_t>(received);
    // The status word is the last two bytes, whatever precedes it: 90 00 gives 0x9000.
    const uint16_t word = static_cast<uint16_t>(c.RecvBuffer[received - 2] << 8 | c.RecvBuffer[received - 1]);
    switch (word) {
        case kPadAnswerTimedOut: return SecurePinOutcome::ended(SecurePinEnd::TimedOut);
        case kPadAnswerCancelled: return SecurePinOutcome::ended(SecurePinEnd::Cancelled);
        case kPadAnswerEntriesDiffer: return SecurePinOutcome::ended(SecurePinEnd::NewPinsDiffer);
        case kPadAnswerLengthRefused:
        case kPadAnswerStructureRefused: return SecurePinOutcome::ended(SecurePinEnd::PadFailed);
        // Any other word counts as the card's own, refusals included, so callers must still
        // compare statusWord with 90 00.
        default: return SecurePinOutcome::answered(word);
    }
}

constexpr uint16_t kSwOk = 0x9000;
constexpr uint8_t kInternalReference = 0x10;

}  // namespace

bool readerHasPinPad() { return pinPadFeatures().verify != 0; }

// Modify alone is not enough, because changePinOnPad starts by verifying the current PIN on the
// same pad.
bool readerChangesPinOnPad() {
    const PinPadFeatures& features = pinPadFeatures();
    return features.verify != 0 && features.modify != 0;
}

SecurePinOutcome verifyPinOnPad(uint8_t reference) {
    return enterOnPad(pinPadFeatures().verify, verifyStructure(reference));
}

SecurePinOutcome changePinOnPad() {
    const SecurePinOutcome current = verifyPinOnPad(kInternalReference);
    // statusWord is looked at only once end says the card answered. Every other outcome, a cancel
    // or time-out included, goes back unchanged before the file is selected.
    if (current.end != SecurePinEnd::CardAnswered || current.statusWord != kSwOk) return current;
    const int32_t selected = selectFile("00C2");
    if (selected != SCARD_S_SUCCESS) return SecurePinOutcome::failed(selected);
    // If the reader has no modify feature, this fails only after the person has already entered
    // the current PIN, so readerChangesPinOnPad should be asked first.
    return enterOnPad(pinPadFeatures().modify, modifyStructure());
}

}  // namespace webatm
