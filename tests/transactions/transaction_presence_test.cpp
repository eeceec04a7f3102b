// The frame's gates: the PIN form and the PIN verification, the
// pull-and-reinsert check with its exemption, and the confirmation window.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "card/card_state.h"
#include "card/operations.h"
#include "card/result_codes.h"
#include "tests/transactions/transaction_fixture.h"

namespace webatm::testing {
namespace {

using ui::headless::CardMove;
using ui::headless::ConfirmAction;
using ui::headless::kConfirmWindow;
using ui::headless::kCountdownWindow;
using ui::headless::person;

struct Named {
    const char* name;
    Operation operation;
};
void PrintTo(const Named& value, std::ostream* out) { *out << value.name; }

const Named kAllFive[] = {
    {"transfer", card_FiscCardTransfer}, {"inquiry", card_FiscCardInquiry},
    {"tax", card_FiscCardTax},           {"bill", card_FiscCardPayment},
    {"purchase", card_FiscCardExpense},
};

std::string nameOf(const ::testing::TestParamInfo<Named>& info) { return info.param.name; }

class EveryTransactionTest : public TransactionTest, public ::testing::WithParamInterface<Named> {};

// Pin holds the page's PIN filled with "F" to 16 characters; the first "F"
// must stand at 6 to 12.
TEST_P(EveryTransactionTest, PinOfTheWrongFormSendsNothing) {
    for (const char* pin : {"12345", "1234567890123", "1234567890123456", "", "12F456"}) {
        SCOPED_TRACE(pin);
        put("Pin", pin);
        EXPECT_EQ(run(GetParam().operation), kResultPluginError);
        EXPECT_EQ(g_card.uiSW12, kErrPinForm);
        EXPECT_TRUE(exchangesOfRun().empty());
    }
    EXPECT_TRUE(person().windows().empty());
}

// A PIN the card refuses ends the transaction with 0 and 1003: the page
// tells it by uiSW12 alone. Twelve digits pass the form check and reach the
// card.
TEST_P(EveryTransactionTest, RefusedPinGivesZeroWith1003AndOpensNoWindow) {
    for (const char* pin : {"654321", "123456789012"}) {
        SCOPED_TRACE(pin);
        put("Pin", pin);
        put("TAC", "OLDTAC");
        EXPECT_EQ(run(GetParam().operation), 0);
        EXPECT_EQ(g_card.uiSW12, kErrPinRefused);
        EXPECT_EQ(exchangesOfRun().size(), 1u);  // the VERIFY alone
        EXPECT_EQ(g_card.TAC.view(), "OLDTAC");
        EXPECT_EQ(g_card.OptionData1.view(), "PAGE-DATA-0001");
    }
    EXPECT_TRUE(person().windows().empty());
}

// A failed PIN exchange is the result.
TEST_P(EveryTransactionTest, FailedPinExchangeIsTheResult) {
    pcscdouble::failCall("SCardTransmit", 1, SCARD_E_READER_UNAVAILABLE);
    EXPECT_EQ(run(GetParam().operation), static_cast<int32_t>(SCARD_E_READER_UNAVAILABLE));
    EXPECT_TRUE(person().windows().empty());
}

// A failed TAC exchange is the result and leaves the TAC fields and the
// page's data alone. The TAC command is the last exchange of a run, so a
// first run tells which transmit to fail in the second.
TEST_P(EveryTransactionTest, FailedTacExchangeIsTheResult) {
    g_card.m_bNoPullPlugReader = true;
    personConfirms();
    const std::size_t before = pcscdouble::callsOf("SCardTransmit").size();
    ASSERT_EQ(run(GetParam().operation), 0);
    const int transmitsOfRun = static_cast<int>(pcscdouble::callsOf("SCardTransmit").size() - before);

    personConfirms();
    put("ICC", "OLDICC");
    put("TACLen", "4");
    put("TAC", "0A0B0C0D");
    put("PCode", "none");
    put("OptionData1", "PAGE-DATA-0001");
    pcscdouble::failCall("SCardTransmit", transmitsOfRun, SCARD_W_REMOVED_CARD);
    EXPECT_EQ(run(GetParam().operation), static_cast<int32_t>(SCARD_W_REMOVED_CARD));
    EXPECT_EQ(g_card.ICC.view(), "OLDICC");
    EXPECT_EQ(g_card.TACLen.view(), "4");
    EXPECT_EQ(g_card.TAC.view(), "0A0B0C0D");
    EXPECT_EQ(g_card.OptionData1.view(), "PAGE-DATA-0001");
    // Transfer and purchase set PCode before their checks; the others only
    // after the card answered with data.
    const std::string name = GetParam().name;
    EXPECT_EQ(g_card.PCode.view(), name == "transfer" || name == "purchase" ? "2523" : "none");
}

INSTANTIATE_TEST_SUITE_P(Transactions, EveryTransactionTest, ::testing::ValuesIn(kAllFive), nameOf);

const Named kWithPullAndReinsert[] = {
    {"transfer", card_FiscCardTransfer},
    {"purchase", card_FiscCardExpense},
};

class PullAndReinsertTest : public TransactionTest, public ::testing::WithParamInterface<Named> {};

// A reader the page listed in noPullPlugReader is exempt: no countdown.
TEST_P(PullAndReinsertTest, ExemptReaderSkipsTheCountdown) {
    put("noPullPlugReader", std::string("Some Reader;") + kReader);
    put("baReaderName", kReader);
    ASSERT_TRUE(g_card.m_bNoPullPlugReader);
    personConfirms();
    ASSERT_EQ(run(GetParam().operation), 0);
    EXPECT_EQ(tacCommandsOfRun().size(), 1u);
    for (const auto& window : person().windows()) EXPECT_NE(window.name, kCountdownWindow);
}

// Each outcome of the check other than a passed one stops the transaction
// before the card is read for it: 2002 (not in time) as 1015, the others as
// they are.
TEST_P(PullAndReinsertTest, FailedCheckStopsTheTransaction) {
    struct Outcome {
        const char* what;
        std::vector<ui::headless::CardStep> steps;
        int32_t sw12;
        bool readerCannotBeAsked = false;
    };
    const Outcome outcomes[] = {
        {"never pulled", {}, kErrAbandoned},
        {"pulled, left out", {{2, CardMove::Pull, {}}}, kErrAbandoned},
        {"another card put back", {{2, CardMove::Pull, {}}, {4, CardMove::InsertOther, "other"}}, kPullPlugWrongCard},
        {"the card put back refuses the PIN", {{2, CardMove::Pull, {}}, {4, CardMove::InsertOther, "wrong-pin"}},
         kPullPlugPinRefused},
        {"the reader cannot be asked", {}, kPullPlugWatchFailed, true},
    };
    for (const Outcome& outcome : outcomes) {
        SCOPED_TRACE(outcome.what);
        if (outcome.readerCannotBeAsked) pcscdouble::failCall("SCardGetStatusChange", 1, SCARD_E_NO_SERVICE);
        person().addCountdownScript(outcome.steps);
        personConfirms();
        EXPECT_EQ(run(GetParam().operation), kResultPluginError);
        EXPECT_EQ(g_card.uiSW12, outcome.sw12);
        EXPECT_TRUE(tacCommandsOfRun().empty());
        EXPECT_FALSE(accountsReadInRun());
        for (const auto& window : person().windows()) EXPECT_NE(window.name, kConfirmWindow);
        reinsertAndConnect();
    }
}

INSTANTIATE_TEST_SUITE_P(Transactions, PullAndReinsertTest, ::testing::ValuesIn(kWithPullAndReinsert),
                         nameOf);

// Only the transfer asks the person; anything but the confirm button ends
// it with 1015, before the TAC command.
TEST_F(TransactionTest, RefusedConfirmationSendsNoTacCommand) {
    const std::vector<ConfirmAction> refusals[] = {
        {ConfirmAction::ClickCancel},
        {ConfirmAction::ClickDecoy1, ConfirmAction::ClickDecoy2},
        {ConfirmAction::ClickDecoy2, ConfirmAction::ClickDecoy2},
        {ConfirmAction::ClickDecoy1, ConfirmAction::ClickCancel},
    };
    g_card.m_bNoPullPlugReader = true;
    for (const auto& refusal : refusals) {
        person().addConfirmScript(refusal);
        put("TAC", "OLDTAC");
        EXPECT_EQ(run(card_FiscCardTransfer), kResultPluginError);
        EXPECT_EQ(g_card.uiSW12, kErrAbandoned);
        EXPECT_TRUE(tacCommandsOfRun().empty());
        EXPECT_EQ(g_card.TAC.view(), "OLDTAC");
        EXPECT_EQ(g_card.OptionData1.view(), "PAGE-DATA-0001");
    }
}

TEST_F(TransactionTest, OneDecoyClickStillLetsThePersonConfirm) {
    g_card.m_bNoPullPlugReader = true;
    person().addConfirmScript({ConfirmAction::ClickDecoy1, ConfirmAction::MoveMouse,
                               ConfirmAction::ClickConfirm});
    EXPECT_EQ(run(card_FiscCardTransfer), 0);
    EXPECT_EQ(tacCommandsOfRun().size(), 1u);
}

}  // namespace
}  // namespace webatm::testing
