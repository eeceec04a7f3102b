#include "card/transaction_frame.h"

#include <algorithm>

#include "card/mac.h"
#include "card/operations.h"
#include "card/pin.h"
#include "card/pull_plug.h"
#include "card/secure_pin.h"
#include "card/transaction_confirmation.h"
#include "card/transaction_message.h"
#include "card/transaction_response.h"

namespace webatm {

namespace {

constexpr std::size_t kShortestPin = 6;
constexpr std::size_t kLongestPin = 12;

void stopWith(int32_t pluginError, int64_t* result) {
    g_card.uiSW12 = pluginError;
    *result = kResultPluginError;
}

// False (and the result set) when the PIN is of the wrong form or the card
// does not accept it.
bool pinVerified(int64_t* result) {
    if (!secureEntryChosen() && !pinHasTransactionForm()) {
        stopWith(kErrPinForm, result);
        return false;
    }
    const int64_t status = VerifyPIN();
    if (status == 0) return true;
    // A refused PIN is reported to the page by uiSW12 1003 alone; a PIN
    // entry that ended without one (cancelled, timed out) stops as -1001.
    *result = status == kResultPluginError && g_card.uiSW12 == kErrPinRefused ? kResultOk : status;
    return false;
}

bool cardPulledAndReinserted(int64_t* result) {
    const int outcome = detectPullPlug();
    if (outcome == kPullPlugPassed) return true;
    stopWith(outcome == kPullPlugTimedOut ? kErrAbandoned : outcome, result);
    return false;
}

void chooseOutgoingAccount() {
    int64_t ignored = 0;  // a record the card lacks leaves its field as it was
    card_FiscListAccounts(&ignored);
    const int64_t index = g_card.curAccntIndex;
    if (index >= 1 && index <= kAccountFields) g_card.Account = g_card.account[index - 1];
}

bool lengthsRight(std::span<const MessageField> fields, int64_t* result) {
    const int32_t wrong = firstWrongLength(fields);
    if (wrong == 0) return true;
    stopWith(wrong, result);
    return false;
}

// The fields checked before the card is read: those ahead of the account,
// for a layout that checks them early; none otherwise.
std::span<const MessageField> checkedBeforeAccounts(const TransactionLayout& layout) {
    if (layout.inputChecks != InputChecks::BeforeAccountsRead) return {};
    const auto account =
        std::find_if(layout.fields.begin(), layout.fields.end(), [](const MessageField& field) {
            return field.kind == MessageField::Kind::Account;
        });
    return layout.fields.first(static_cast<std::size_t>(account - layout.fields.begin()));
}

void setPCode(const TransactionLayout& layout) { g_card.PCode = g_card.*layout.pcodeSource; }

}  // namespace

bool pinHasTransactionForm() {
    const std::size_t fill = g_card.Pin.view().find('F');
    return fill >= kShortestPin && fill <= kLongestPin;  // npos (no fill) is above both
}

void runTransaction(const TransactionLayout& layout, int64_t* result) {
    if (!pinVerified(result)) return;
    if (layout.pullAndReinsert && !g_card.m_bNoPullPlugReader &&
        !cardPulledAndReinserted(result)) {
        return;
    }

    const std::span<const MessageField> early = checkedBeforeAccounts(layout);
    if (!lengthsRight(early, result)) return;
    chooseOutgoingAccount();
    if (layout.pcodeMoment == PCodeMoment::BeforeInputChecks) setPCode(layout);
    if (!lengthsRight(layout.fields.subspan(early.size()), result)) return;

    if (layout.confirmationWindow) {
        const Confirmation confirmation = transferConfirmation();
        if (confirmation != Confirmation::Confirmed) {
            stopWith(confirmation == Confirmation::CannotOpen ? kPresenceWindowCannotOpen : kErrAbandoned, result);
            return;
        }
    }

    const int32_t status = sendTacCommand(assembleMessage(layout));
    if (status != 0) {
        *result = status;
        return;
    }
    if (storeTacResponse() && layout.pcodeMoment == PCodeMoment::AfterResponseData) {
        setPCode(layout);
    }
    *result = kResultOk;
    SelfMAC();
}

}  // namespace webatm
