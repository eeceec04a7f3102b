// What the card's answer to the TAC command leaves in ICC, TACLen and TAC,
// including answers that claim more than they hold; and the command's data
// when a type code is not four characters long.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "card/card_state.h"
#include "card/operations.h"
#include "cardsim/bytes.h"
#include "tests/transactions/transaction_fixture.h"

namespace webatm::testing {
namespace {

const std::string kIcc = "ICC00003";

// 1 unused byte, card data, two length bytes, TAC bytes, status word.
Bytes tacResponse(const std::string& icc, Bytes length, std::size_t tacBytes,
                  Bytes statusWord = {0x90, 0x00}) {
    Bytes response{0x00};
    response.insert(response.end(), icc.begin(), icc.end());
    response.insert(response.end(), length.begin(), length.end());
    for (std::size_t i = 0; i < tacBytes; ++i) response.push_back(static_cast<std::uint8_t>(0xA0 + i));
    response.insert(response.end(), statusWord.begin(), statusWord.end());
    return response;
}

std::string tacHex(std::size_t tacBytes) {
    Bytes tac;
    for (std::size_t i = 0; i < tacBytes; ++i) tac.push_back(static_cast<std::uint8_t>(0xA0 + i));
    return cardsim::toHex(tac);
}

struct ResponseCase {
    const char* name;
    Bytes response;
    std::string icc;
    std::string tacLen;
    std::string tac;
    int32_t sw12;
};
void PrintTo(const ResponseCase& value, std::ostream* out) { *out << value.name; }

const ResponseCase kResponses[] = {
    {"EightByteTac", tacResponse(kIcc, {0x00, 0x08}, 8), kIcc, "8", tacHex(8), 0x9000},
    {"SixteenByteTac", tacResponse(kIcc, {0x00, 0x16}, 16), kIcc, "16", tacHex(16), 0x9000},
    {"LengthReadAsDecimalUpToALetter", tacResponse(kIcc, {0x00, 0x0A}, 10), kIcc, "0", "", 0x9000},
    {"LongestTacTheFieldHolds", tacResponse(kIcc, {0x01, 0x27}, 127), kIcc, "127", tacHex(127), 0x9000},
    {"TacTooLongForTheField", tacResponse(kIcc, {0x01, 0x28}, 128), kIcc, "", "", 0x9000},
    {"LengthBeyondTheResponse", tacResponse(kIcc, {0x00, 0x08}, 4), kIcc, "", "", 0x9000},
    {"LengthOf9999", tacResponse(kIcc, {0x99, 0x99}, 8), kIcc, "", "", 0x9000},
    {"NoLengthBytes", tacResponse("ICC0", {}, 0), "ICC0", "", "", 0x9000},
    {"CardDataEndsAtAZeroByte", tacResponse(std::string("IC\0C0003", 8), {0x00, 0x08}, 8), "IC", "8",
     tacHex(8), 0x9000},
    {"DataWithARejection", tacResponse(kIcc, {0x00, 0x08}, 8, {0x6A, 0x82}), kIcc, "8", tacHex(8),
     0x6A82},
};

class TacResponseTest : public TransactionTest, public ::testing::WithParamInterface<ResponseCase> {};

TEST_P(TacResponseTest, FieldsHoldOnlyWhatTheCardReturned) {
    const ResponseCase& c = GetParam();
    answerTacWith([&c](auto) { return c.response; });
    put("ICC", "OLDICC");
    put("TACLen", "4");
    put("TAC", "0A0B0C0D");
    put("PCode", "none");

    ASSERT_EQ(run(card_FiscCardInquiry), 0);
    EXPECT_EQ(g_card.uiSW12, c.sw12);
    EXPECT_EQ(g_card.ICC.view(), c.icc);
    EXPECT_EQ(g_card.TACLen.view(), c.tacLen);
    EXPECT_EQ(g_card.TAC.view(), c.tac);
    EXPECT_EQ(g_card.PCode.view(), "2500");  // the response held data
    EXPECT_EQ(g_card.OptionData1.view(), expectedOptionData1(c.tac, "PAGE-DATA-0001"));
}

INSTANTIATE_TEST_SUITE_P(Inquiry, TacResponseTest, ::testing::ValuesIn(kResponses),
                         [](const auto& info) { return std::string(info.param.name); });

struct Named {
    const char* name;
    Operation operation;
    const char* pcodeAfter;  // PCode after a status word only, from "none"
};
void PrintTo(const Named& value, std::ostream* out) { *out << value.name; }

const Named kAllFive[] = {
    {"transfer", card_FiscCardTransfer, "2523"}, {"inquiry", card_FiscCardInquiry, "none"},
    {"tax", card_FiscCardTax, "none"},           {"bill", card_FiscCardPayment, "none"},
    {"purchase", card_FiscCardExpense, "2523"},
};

class StatusWordOnlyTest : public TransactionTest, public ::testing::WithParamInterface<Named> {};

// A card that refuses with a status word only: result 0, the card's status
// word for the page, the old TAC fields, and the MAC over the old TAC.
TEST_P(StatusWordOnlyTest, KeepsTheOldTacAndSealsIt) {
    g_card.m_bNoPullPlugReader = true;
    personConfirms();
    answerTacWith([](auto) { return Bytes{0x69, 0x85}; });
    put("ICC", "OLDICC");
    put("TACLen", "4");
    put("TAC", "0A0B0C0D");
    put("PCode", "none");

    ASSERT_EQ(run(GetParam().operation), 0);
    EXPECT_EQ(tacCommandsOfRun().size(), 1u);
    EXPECT_EQ(g_card.uiSW12, 27013);
    EXPECT_EQ(g_card.ICC.view(), "OLDICC");
    EXPECT_EQ(g_card.TACLen.view(), "4");
    EXPECT_EQ(g_card.TAC.view(), "0A0B0C0D");
    EXPECT_EQ(g_card.PCode.view(), GetParam().pcodeAfter);
    EXPECT_EQ(g_card.OptionData1.view(), independentMac("0A0B0C0D", "PAGE-DATA-0001"));
}

INSTANTIATE_TEST_SUITE_P(Transactions, StatusWordOnlyTest, ::testing::ValuesIn(kAllFive),
                         [](const auto& info) { return std::string(info.param.name); });

// The command carries exactly the transaction's message length whatever
// the type code holds: a longer code pushes the end out, a shorter one
// leaves zero bytes at the end.
TEST_F(TransactionTest, TypeCodeOfAnotherLengthMovesTheFieldsWithinTheMessageLength) {
    const std::string rest = "CHK00001" "0000123456789012";
    struct Case {
        std::string code;
        std::string message;
    };
    const Case cases[] = {
        {"25001", ("25001" + rest).substr(0, 28)},
        {"", rest + std::string(4, '\0')},
        {std::string(255, 'X'), std::string(28, 'X')},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code.size());
        put("InquiryTxnID", c.code);
        ASSERT_EQ(run(card_FiscCardInquiry), 0);
        const std::vector<Bytes> commands = tacCommandsOfRun();
        ASSERT_EQ(commands.size(), 1u);
        ASSERT_EQ(commands[0].size(), 34u);
        EXPECT_EQ(commands[0][4], 0x1C);
        EXPECT_EQ(std::string(commands[0].begin() + 5, commands[0].end() - 1), c.message);
    }
}

TEST_F(TransactionTest, FiveCharacterTransferCodeDropsTheLastCharacterOfTheAccount) {
    g_card.m_bNoPullPlugReader = true;
    personConfirms();
    put("TransferTxnID", "25231");
    ASSERT_EQ(run(card_FiscCardTransfer), 0);
    const std::vector<Bytes> commands = tacCommandsOfRun();
    ASSERT_EQ(commands.size(), 1u);
    EXPECT_EQ(commands[0].size(), 86u);
    EXPECT_EQ(lastMessageOnCard(),
              "25231" "00000001234500" "FD000001" "CHK00001" "20261218093000" "9999888877776666"
              "000012345678901");
}

}  // namespace
}  // namespace webatm::testing
