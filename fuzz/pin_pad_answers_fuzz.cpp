// Reader input: the PIN pad's feature list and its answers to every PIN
// entry, as a reader of any make may give them. For each SCardControl the
// input decides whether the emulated pad (pinpad_reader/pin_entry.h, with the
// person's entry taken from the input) answers, so that the card's real
// answers stay reachable, or whether the reader answers with a status and
// bytes of any length, past the caller's buffer too. The input then runs
// the pad's queries, verifications, changes and new card connections in
// any order, and every outcome must be one the page can be given.
#include <reader.h>
#include <winscard.h>

#include <cstdio>
#include <cstdlib>

#include "card/card_state.h"
#include "card/operations.h"
#include "card/pin_pad.h"
#include "card/result_codes.h"
#include "fuzz/default_card.h"
#include "fuzz/fuzz_input.h"
#include "pinpad_reader/pin_entry.h"
#include "tests/pcsc_double/cardsim_card.h"
#include "tests/pcsc_double/pcsc_double.h"

namespace {

using webatm::fuzz::Input;

constexpr const char* kReader = "Fuzz Pad Reader 0";
constexpr std::size_t kLongestAnswer = 300;  // past the feature list's 256 and an answer's 272
constexpr int kMostSteps = 16;

const long kStatuses[] = {SCARD_S_SUCCESS,         SCARD_E_UNSUPPORTED_FEATURE, SCARD_E_NOT_TRANSACTED,
                          SCARD_W_REMOVED_CARD,    SCARD_E_INVALID_PARAMETER,   SCARD_E_NO_SERVICE,
                          SCARD_E_TIMEOUT,         SCARD_E_INSUFFICIENT_BUFFER};

pinpad::Entry enteredBy(Input& input) {
    static const pinpad::EntryEnd ends[] = {pinpad::EntryEnd::Ok, pinpad::EntryEnd::Cancel,
                                            pinpad::EntryEnd::Timeout};
    const uint8_t choice = input.byte();
    std::string digits = choice & 0x08 ? "123456" : "";
    for (std::size_t i = 0; i < (choice >> 4); ++i) digits.push_back(static_cast<char>('0' + input.byte() % 10));
    return {digits, ends[choice % 3]};
}

pcscdouble::Status answer(Input& input, const std::shared_ptr<cardsim::Card>& card, uint32_t code,
                          std::span<const uint8_t> in, pcscdouble::Bytes& out) {
    const uint8_t choice = input.byte();
    if (choice < 0x80) {
        if (code == CM_IOCTL_GET_FEATURE_REQUEST) {
            out = pinpad::featureList();
            return SCARD_S_SUCCESS;
        }
        const pinpad::AwaitEntry await = [&input](pinpad::Prompt, std::chrono::seconds) { return enteredBy(input); };
        const pinpad::Transmit transmit = [&card](const pinpad::Bytes& command) {
            return std::optional<pinpad::Bytes>(card->transmit(command));
        };
        std::optional<pinpad::Bytes> answered;
        if (code == pinpad::verifyControlCode()) answered = pinpad::verifyPin(in, await, transmit, nullptr);
        if (code == pinpad::modifyControlCode()) answered = pinpad::modifyPin(in, await, transmit, nullptr);
        if (!answered) return SCARD_E_UNSUPPORTED_FEATURE;
        out = *answered;
        return SCARD_S_SUCCESS;
    }
    out = input.bytes(input.u16() % (kLongestAnswer + 1));
    return kStatuses[choice % std::size(kStatuses)];
}

// What the page may be given: 0 with the card's status word, -1001 with a
// number of the PIN entry or the refused PIN, or a PC/SC error.
void checkSettled(const webatm::SecurePinOutcome& outcome, bool internalCheck) {
    int64_t result = 0;
    if (internalCheck) {
        result = webatm::settleCheckOutcome(outcome);
    } else {
        webatm::settleMethodOutcome(outcome, &result);
    }
    const int32_t sw12 = webatm::g_card.uiSW12;
    const bool pluginNumber = sw12 == webatm::kErrPinRefused || sw12 == webatm::kErrPinEntryCancelled ||
                              sw12 == webatm::kErrPinEntryTimedOut || sw12 == webatm::kErrNewPinsDiffer ||
                              sw12 == webatm::kErrPinPadFailed;
    const bool known = (result == 0 && outcome.end == webatm::SecurePinEnd::CardAnswered) ||
                       (result == webatm::kResultPluginError && pluginNumber) ||
                       (result < 0 && static_cast<uint32_t>(result) >= 0x80100000u &&
                        outcome.end == webatm::SecurePinEnd::ExchangeFailed);
    if (!known || webatm::g_card.RecvLength < 0 || webatm::g_card.RecvLength > webatm::kMaxResponseLength) {
        std::fprintf(stderr, "pad outcome %d gave result %lld, uiSW12 %d, RecvLength %d\n",
                     static_cast<int>(outcome.end), static_cast<long long>(result), sw12,
                     static_cast<int>(webatm::g_card.RecvLength));
        std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    setenv("WEBATM_TOOLKIT", "headless", 1);
    webatm::fuzz::defaultCardProfile();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Input input(data, size);
    pcscdouble::reset();
    webatm::resetCardState();
    auto card = webatm::fuzz::freshDefaultCard();
    pcscdouble::addReader(kReader);
    pcscdouble::insertCard(kReader, pcscdouble::fromCardsim(card));
    pcscdouble::setReaderControl(kReader, [&input, card](uint32_t code, std::span<const uint8_t> in,
                                                         pcscdouble::Bytes& out) {
        return answer(input, card, code, in, out);
    });

    int64_t result = 0;
    webatm::card_ConnectReader(&result);
    webatm::g_card.baReaderName = kReader;
    webatm::card_ConnectCard(&result);
    for (int step = 0; step < kMostSteps && !input.empty(); ++step) {
        const uint8_t what = input.byte();
        switch (what % 5) {
            case 0: webatm::readerHasPinPad(); break;
            case 1: webatm::readerChangesPinOnPad(); break;
            case 2: checkSettled(webatm::verifyPinOnPad(input.byte()), what & 0x80); break;
            case 3: checkSettled(webatm::changePinOnPad(), false); break;
            case 4:
                webatm::card_DisConnectCard(&result);
                webatm::card_ConnectCard(&result);
                break;
        }
    }
    pcscdouble::reset();
    return 0;
}
