// The length checks of every transaction: each number, their order, and
// whether the card's accounts were read before them; PCode around them.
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

using ui::headless::kConfirmWindow;
using ui::headless::person;

// One input checked by a transaction, with a value of the wrong length and
// one of the right length. The account is wrong when curAccntIndex chooses
// an account the card lacks (the default card has four).
struct LengthCheck {
    const char* property;  // null: the outgoing account
    std::string wrong;
    std::string right;
    int32_t error;
};

const LengthCheck kMoney{"money", "123456789012345", "1234500", kErrMoney};
const LengthCheck kFdId{"FdId", "FD00001", "FD000001", kErrFdId};
const LengthCheck kFdChkCode{"FdChkCode", "CHK0001", "CHK00001", kErrFdChkCode};
const LengthCheck kDateTime{"DateTime", "202612180930", "20261218093000", kErrDateTime};
const LengthCheck kImprtAccnt{"ImprtAccnt", "999988887777666", "9999888877776666", kErrImprtAccnt};
const LengthCheck kPaymentType{"PaymentType", "TAX1", "TAX01", kErrPaymentType};
const LengthCheck kMerchantID{"MerchantID", "MERCHANT00000000000000000000001", "MERCHANT0001",
                              kErrMerchantID};
const LengthCheck kAccount{nullptr, "5", "1", kErrAccount};
const LengthCheck kCancelNo{"CancelNo", "CANCEL000000001", "CANCEL0000000001", kErrCancelNo};

struct CheckedTransaction {
    const char* name;
    Operation operation;
    bool pullAndReinsert;
    bool confirmation;
    std::vector<LengthCheck> checks;  // in the order the transaction makes them
    std::size_t checkedBeforeAccounts;  // how many of them come before the card is read
    bool pcodeBeforeChecks;             // PCode = TransferTxnID even when a check fails
};
void PrintTo(const CheckedTransaction& value, std::ostream* out) { *out << value.name; }

const CheckedTransaction kCheckedTransactions[] = {
    {"transfer", card_FiscCardTransfer, true, true,
     {kMoney, kFdId, kFdChkCode, kDateTime, kImprtAccnt, kAccount}, 0, true},
    {"inquiry", card_FiscCardInquiry, false, false, {kFdChkCode, kAccount}, 1, false},
    {"tax", card_FiscCardTax, false, false,
     {kMoney, kFdId, kFdChkCode, kDateTime, kPaymentType, kAccount, kCancelNo}, 5, false},
    {"bill", card_FiscCardPayment, false, false,
     {kMoney, kFdId, kFdChkCode, kDateTime, kMerchantID, kAccount}, 5, false},
    {"purchase", card_FiscCardExpense, true, false,
     {kMoney, kFdId, kFdChkCode, kDateTime, kAccount}, 0, true},
};

class LengthCheckTest : public TransactionTest,
                        public ::testing::WithParamInterface<CheckedTransaction> {
protected:
    void apply(const LengthCheck& check, const std::string& value) {
        if (check.property) {
            put(check.property, value);
        } else {
            putInteger("curAccntIndex", std::stoi(value));
        }
    }
    int64_t runWithPerson() {
        const CheckedTransaction& t = GetParam();
        if (t.pullAndReinsert) personPullsAndReinserts();
        if (t.confirmation) personConfirms();
        return run(t.operation);
    }
};

bool confirmationWindowOpened() {
    for (const auto& window : person().windows()) {
        if (window.name == kConfirmWindow) return true;
    }
    return false;
}

// With every checked input wrong, each run reports the first one still
// wrong; putting it right moves the report to the next, until the
// transaction goes through.
TEST_P(LengthCheckTest, ReportsTheFirstWrongInputInOrder) {
    const CheckedTransaction& t = GetParam();
    for (const LengthCheck& check : t.checks) apply(check, check.wrong);

    for (std::size_t i = 0; i < t.checks.size(); ++i) {
        SCOPED_TRACE("check " + std::to_string(i) + ", uiSW12 " + std::to_string(t.checks[i].error));
        put("PCode", "none");
        EXPECT_EQ(runWithPerson(), kResultPluginError);
        EXPECT_EQ(g_card.uiSW12, t.checks[i].error);
        EXPECT_TRUE(tacCommandsOfRun().empty());
        EXPECT_EQ(accountsReadInRun(), i >= t.checkedBeforeAccounts);
        EXPECT_EQ(g_card.PCode.view(), t.pcodeBeforeChecks ? "2523" : "none");
        EXPECT_FALSE(confirmationWindowOpened());
        apply(t.checks[i], t.checks[i].right);
    }
    EXPECT_EQ(runWithPerson(), 0);
    EXPECT_EQ(tacCommandsOfRun().size(), 1u);
}

INSTANTIATE_TEST_SUITE_P(Transactions, LengthCheckTest, ::testing::ValuesIn(kCheckedTransactions),
                         [](const auto& info) { return std::string(info.param.name); });

// A purchase heads its message with ExpenseTxnID but names TransferTxnID as
// its PCode, already when a check fails; Account is chosen by then.
TEST_F(TransactionTest, PurchaseSetsAccountAndTransferCodeBeforeItsChecks) {
    put("ExpenseTxnID", "2541");
    put("DateTime", "202612180930");
    putInteger("curAccntIndex", 2);
    personPullsAndReinserts();
    EXPECT_EQ(run(card_FiscCardExpense), kResultPluginError);
    EXPECT_EQ(g_card.uiSW12, kErrDateTime);
    EXPECT_EQ(g_card.PCode.view(), "2523");
    EXPECT_EQ(g_card.Account.view(), "0000123456789013");

    put("DateTime", "20261218093000");
    personPullsAndReinserts();
    ASSERT_EQ(run(card_FiscCardExpense), 0);
    EXPECT_EQ(lastMessageOnCard().substr(0, 4), "2541");
    EXPECT_EQ(g_card.PCode.view(), "2523");
}

// The tax payment checks CancelNo only after the account was chosen.
TEST_F(TransactionTest, TaxPaymentChecksCancelNoAfterTheAccountChoice) {
    put("CancelNo", "CANCEL000000001");
    putInteger("curAccntIndex", 4);
    EXPECT_EQ(run(card_FiscCardTax), kResultPluginError);
    EXPECT_EQ(g_card.uiSW12, kErrCancelNo);
    EXPECT_EQ(g_card.Account.view(), "0000123456789015");
}

// The bill payment's head is a fixed code, whatever TransferTxnID holds,
// and the payments leave the inquiry's code in PCode.
TEST_F(TransactionTest, BillPaymentHeadIsFixedAndPaymentsNameTheInquiryCode) {
    put("TransferTxnID", "9999");
    put("InquiryTxnID", "2501");
    ASSERT_EQ(run(card_FiscCardPayment), 0);
    EXPECT_EQ(lastMessageOnCard().substr(0, 4), "2541");
    EXPECT_EQ(g_card.PCode.view(), "2501");

    ASSERT_EQ(run(card_FiscCardTax), 0);
    EXPECT_EQ(lastMessageOnCard().substr(0, 4), "9999");
    EXPECT_EQ(g_card.PCode.view(), "2501");
}

}  // namespace
}  // namespace webatm::testing
