// Each transaction on its main path: the exact command, the card's answer
// in ICC, TACLen and TAC, PCode, the MAC, and which windows opened.
#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "card/card_state.h"
#include "card/mac.h"
#include "card/operations.h"
#include "cardsim/bytes.h"
#include "tests/transactions/transaction_fixture.h"

namespace webatm::testing {
namespace {

using ui::headless::kConfirmWindow;
using ui::headless::kCountdownWindow;
using ui::headless::person;

// The page's inputs of the fixture, in their message forms.
const std::string kMoney = "00000001234500";
const std::string kFdId = "FD000001";
const std::string kFdChkCode = "CHK00001";
const std::string kDateTime = "20261218093000";
const std::string kImprtAccnt = "9999888877776666";
const std::string kFirstAccount = "0000123456789012";  // account0 of the default card
const std::string kMerchantID = "000000000000000000MERCHANT0001";

struct MainPath {
    const char* name;
    Operation operation;
    std::string message;
    std::size_t commandLength;
    bool pullAndReinsert;
    bool confirmation;
    const char* pcode;
};
void PrintTo(const MainPath& value, std::ostream* out) { *out << value.name; }

const MainPath kMainPaths[] = {
    {"transfer", card_FiscCardTransfer,
     "2523" + kMoney + kFdId + kFdChkCode + kDateTime + kImprtAccnt + kFirstAccount, 86, true, true,
     "2523"},
    {"inquiry", card_FiscCardInquiry, "2500" + kFdChkCode + kFirstAccount, 34, false, false, "2500"},
    {"tax", card_FiscCardTax,
     "2523" + kMoney + kFdId + kFdChkCode + kDateTime + "TAX01" + kFirstAccount + "CANCEL0000000001",
     91, false, false, "2500"},
    {"bill", card_FiscCardPayment,
     "2541" + kMoney + kFdId + kFdChkCode + kDateTime + kMerchantID + kFirstAccount, 100, false,
     false, "2500"},
    {"purchase", card_FiscCardExpense, "2523" + kMoney + kFdId + kFdChkCode + kDateTime + kFirstAccount,
     70, true, false, "2523"},
};

class MainPathTest : public TransactionTest, public ::testing::WithParamInterface<MainPath> {};

std::vector<std::string> windowNames() {
    std::vector<std::string> names;
    for (const auto& window : person().windows()) names.push_back(window.name);
    return names;
}

TEST_P(MainPathTest, SendsTheMessageAndKeepsTheCardsAnswerSealedInTheMac) {
    const MainPath& path = GetParam();
    if (path.pullAndReinsert) personPullsAndReinserts();
    if (path.confirmation) personConfirms();
    put("PCode", "none");

    ASSERT_EQ(run(path.operation), 0) << pcscdouble::trace();

    // The command: 00 E2 10 80 Lc, the message, Le 00.
    Bytes expected{0x00, 0xE2, 0x10, 0x80, static_cast<std::uint8_t>(path.message.size())};
    expected.insert(expected.end(), path.message.begin(), path.message.end());
    expected.push_back(0x00);
    const std::vector<Bytes> commands = tacCommandsOfRun();
    ASSERT_EQ(commands.size(), 1u);
    EXPECT_EQ(commands[0].size(), path.commandLength);
    EXPECT_EQ(commands[0], expected);
    EXPECT_EQ(lastMessageOnCard(), path.message);

    // The answer: 1 unused byte, 8 bytes of card data, 00 08, the TAC, 90 00.
    const Bytes response = pcscdouble::exchanges().back().response;
    ASSERT_EQ(response.size(), 21u);
    const std::string tac =
        cardsim::toHex(cardsim::computeTac(card_->profile().cardKey, textBytes(path.message)));
    EXPECT_EQ(g_card.uiSW12, 0x9000);
    EXPECT_EQ(g_card.ICC.view(), std::string(response.begin() + 1, response.begin() + 9));
    EXPECT_EQ(g_card.TACLen.view(), "8");
    EXPECT_EQ(g_card.TAC.view(), tac);
    EXPECT_EQ(g_card.Account.view(), kFirstAccount);
    EXPECT_EQ(g_card.PCode.view(), path.pcode);
    EXPECT_EQ(g_card.OptionData1.view(), independentMac(tac, "PAGE-DATA-0001"));

    std::vector<std::string> windows;
    if (path.pullAndReinsert) windows.push_back(kCountdownWindow);
    if (path.confirmation) windows.push_back(kConfirmWindow);
    EXPECT_EQ(windowNames(), windows);
}

INSTANTIATE_TEST_SUITE_P(Transactions, MainPathTest, ::testing::ValuesIn(kMainPaths),
                         [](const auto& info) { return std::string(info.param.name); });

// The outgoing account is the one curAccntIndex chooses; outside 1 to 8 the
// page's own Account goes into the message.
TEST_F(TransactionTest, CurAccntIndexChoosesTheOutgoingAccount) {
    putInteger("curAccntIndex", 3);
    ASSERT_EQ(run(card_FiscCardInquiry), 0);
    EXPECT_EQ(g_card.Account.view(), "0000123456789014");
    EXPECT_EQ(lastMessageOnCard(), "2500" + kFdChkCode + "0000123456789014");

    putInteger("curAccntIndex", 0);
    put("Account", "5555666677778888");
    ASSERT_EQ(run(card_FiscCardInquiry), 0);
    EXPECT_EQ(g_card.Account.view(), "5555666677778888");
    EXPECT_EQ(lastMessageOnCard(), "2500" + kFdChkCode + "5555666677778888");

    putInteger("curAccntIndex", 9);
    put("PaymentType", "TAX02");
    ASSERT_EQ(run(card_FiscCardTax), 0);
    EXPECT_EQ(lastMessageOnCard(), "2523" + kMoney + kFdId + kFdChkCode + kDateTime + "TAX02" +
                                       "5555666677778888" + "CANCEL0000000001");
}

// A MAC over TAC and page data of more than 112 characters would not fit
// OptionData1: the page then finds a marker no MAC can equal (a MAC is
// upper-case hex) instead of a cut MAC.
TEST_F(TransactionTest, PageDataTooLongForTheMacGivesAMarkerThePageCanTell) {
    const auto isHex = [](std::string_view text) {
        return !text.empty() && text.find_first_not_of("0123456789ABCDEF") == std::string_view::npos;
    };
    const std::string longest(96, 'D');  // with the 16 hex characters of the TAC: 112
    put("OptionData1", longest);
    ASSERT_EQ(run(card_FiscCardInquiry), 0);
    EXPECT_EQ(g_card.OptionData1.size(), 224u);
    EXPECT_EQ(g_card.OptionData1.view(), independentMac(std::string(g_card.TAC.view()), longest));

    put("OptionData1", longest + "D");
    ASSERT_EQ(run(card_FiscCardInquiry), 0);
    EXPECT_EQ(g_card.TACLen.view(), "8");
    EXPECT_EQ(g_card.OptionData1.view(), kMACTooLong);
    EXPECT_FALSE(isHex(g_card.OptionData1.view()));
}

// The transfer as the person sees it before confirming.
TEST_F(TransactionTest, ConfirmationWindowShowsTheTransfer) {
    personPullsAndReinserts();
    personConfirms();
    ASSERT_EQ(run(card_FiscCardTransfer), 0);

    ASSERT_EQ(person().windows().size(), 2u);
    const ui::headless::WindowRecord& window = person().windows()[1];
    EXPECT_EQ(window.title, "交易內容確認");
    const auto shown = [&](const char* control) {
        const ui::headless::ControlRecord* record = window.find(control, 0);
        return record ? record->text : std::string("<missing>");
    };
    EXPECT_EQ(shown("field3"), "轉 出 帳 號");
    EXPECT_EQ(shown("field4"), "050/" + kFirstAccount);
    EXPECT_EQ(shown("field7"), "轉 入 帳 號");
    EXPECT_EQ(shown("field8"), "812/" + kImprtAccnt);
    EXPECT_EQ(shown("field9"), "金 \u3000 \u3000 額");
    EXPECT_EQ(shown("field10"), "12,345");
}

// A bank code shorter than three characters contributes what it has.
TEST_F(TransactionTest, ConfirmationWindowShowsAShortBankCodeAsItIs) {
    put("AcceptNo", "81");
    personPullsAndReinserts();
    personConfirms();
    ASSERT_EQ(run(card_FiscCardTransfer), 0);
    ASSERT_EQ(person().windows().size(), 2u);
    const ui::headless::ControlRecord* value = person().windows()[1].find("field8", 0);
    ASSERT_NE(value, nullptr);
    EXPECT_EQ(value->text, "81/" + kImprtAccnt);
}

}  // namespace
}  // namespace webatm::testing
