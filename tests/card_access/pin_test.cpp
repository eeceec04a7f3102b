// The PIN: the internal check VerifyPIN, the script methods VerifyPIN and
// ChangePIN.
#include <winscard.h>

#include <cctype>

#include "card/pin.h"
#include "card/properties.h"
#include "card/result_codes.h"
#include "tests/card_access/card_access_fixture.h"

namespace webatm::test {
namespace {

// The default card's PIN is 123456.
constexpr char kRightBlock[] = "123456FFFFFFFFFF";
constexpr char kWrongBlock[] = "999999FFFFFFFFFF";

// Each test starts with the default card connected and no PIN verified on it, and with nothing in
// sent(). card_ stays shared with the reader, so a test can look at the PIN block the card really
// holds.
class Pin : public CardAccess {
protected:
    std::shared_ptr<cardsim::Card> card_;
    void SetUp() override {
        CardAccess::SetUp();
        card_ = insertProfile("default.card");
        connect();
    }
};

TEST_F(Pin, PageVerificationRefusalsSendNothing) {
    struct Case {
        const char* baBuf;
        int32_t bPq;
        int32_t reason;
    };
    // The middle case lacks both the block and the reference and reports kErrNoPinData, so the
    // block is checked first.
    const Case cases[] = {{"", 16, kErrNoPinData}, {"", 0, kErrNoPinData}, {kRightBlock, 0, kErrNoPinReference}};
    for (const Case& c : cases) {
        g_card.baBuf = c.baBuf;
        g_card.bPq = c.bPq;
        // A marker no PIN could equal: a refused call must leave Pin as it was.
        g_card.Pin = "KEPT";
        EXPECT_EQ(run(card_VerifyPIN), kResultPluginError);
        EXPECT_EQ(g_card.uiSW12, c.reason);
        EXPECT_EQ(g_card.Pin.view(), "KEPT");
    }
    EXPECT_TRUE(sent().empty());
}

TEST_F(Pin, PageVerificationSendsTheReferenceAsP2) {
    struct Case {
        int32_t bPq;
        const char* p2;
    };
    // Only the low byte of bPq goes out: 129 is 0x81 and gives "81", while 0x110 loses its upper
    // part and gives "10". The result of the call is not looked at here, only the command.
    const Case cases[] = {{16, "10"}, {129, "81"}, {1, "01"}, {255, "FF"}, {0x110, "10"}};
    g_card.baBuf = kRightBlock;
    for (const Case& c : cases) {
        // sent() accumulates, so without this the second case would find two commands.
        clearLogs();
        g_card.bPq = c.bPq;
        run(card_VerifyPIN);
        ASSERT_EQ(sent().size(), 1u);
        EXPECT_EQ(sent()[0], std::string("002000") + c.p2 + "08" + kRightBlock) << c.bPq;
    }
}

TEST_F(Pin, PageVerificationLeavesTheVerdictToThePage) {
    g_card.bPq = 0x10;
    g_card.baBuf = kWrongBlock;
    // The exchange worked, so the result is 0 even for a wrong PIN; the page has to read uiSW12.
    // In 63 Cx the last half-byte is the number of tries left, here 2.
    EXPECT_EQ(run(card_VerifyPIN), 0);
    EXPECT_EQ(g_card.uiSW12, 0x63C2) << "two tries left";
    g_card.baBuf = kRightBlock;
    EXPECT_EQ(run(card_VerifyPIN), 0);
    EXPECT_EQ(g_card.uiSW12, 36864);
}

TEST_F(Pin, PageVerificationKeepsThePinBlockUnlessTheReaderCannotReportRemoval) {
    g_card.bPq = 0x10;
    g_card.baBuf = kRightBlock;
    run(card_VerifyPIN);
    EXPECT_EQ(g_card.Pin.view(), kRightBlock);

    // Other digits than baBuf holds, so that a copy of the block into Pin would show. The setter
    // itself pads to 16 characters, which is where the ten F's expected below come from.
    card_put_Pin("654321");
    g_card.m_bNoPullPlugReader = true;
    run(card_VerifyPIN);
    EXPECT_EQ(g_card.Pin.view(), "654321FFFFFFFFFF");
}

TEST_F(Pin, PageVerificationFailureIsTheResult) {
    g_card.bPq = 0x10;
    g_card.baBuf = kRightBlock;
    // The card goes while the connection is still open, so the VERIFY itself fails and its PC/SC
    // code becomes the result.
    pcscdouble::removeCard(kReader);
    EXPECT_EQ(run(card_VerifyPIN), static_cast<int32_t>(SCARD_W_REMOVED_CARD));
}

// Unlike the script method, this check takes the PIN from g_card.Pin and judges the card's answer
// itself. It has three outcomes: 0, kResultPluginError for a refused PIN, and the PC/SC code when
// the exchange fails.
TEST_F(Pin, InternalCheck) {
    card_put_Pin("123456");
    EXPECT_EQ(VerifyPIN(), 0);
    EXPECT_EQ(sent().back(), std::string("0020001008") + kRightBlock);
    EXPECT_EQ(g_card.uiSW12, 36864);

    card_put_Pin("999999");
    EXPECT_EQ(VerifyPIN(), kResultPluginError);
    EXPECT_EQ(g_card.uiSW12, kErrPinRefused) << "replaces the card's 63 Cx";

    pcscdouble::failCall("SCardTransmit", 1, SCARD_E_NOT_TRANSACTED);
    EXPECT_EQ(VerifyPIN(), static_cast<int32_t>(SCARD_E_NOT_TRANSACTED));
}

TEST_F(Pin, InternalCheckJudgesTheFirstTwoResponseBytes) {
    pcscdouble::removeCard(kReader);
    // The script answers the SELECT and one VERIFY with four bytes each. The VERIFY answer is
    // therefore longer than a bare status word, and the check still has to pass on its leading 90
    // 00.
    pcscdouble::insertCard(kReader, pcscdouble::scriptedCard({
                                        {hexBytes("00A4040008A00000017295000100"), hexBytes("6F00 9000")},
                                        {hexBytes("0020001008 123456FFFFFFFFFF"), hexBytes("9000 9000")},
                                    }));
    // The connection made in SetUp belonged to the card just removed.
    ASSERT_EQ(run(card_ReConnectCard), 0);
    card_put_Pin("123456");
    EXPECT_EQ(VerifyPIN(), 0);
    // Seven digits give the block 1234567FFFFFFFFF, a command the script does not list, so the
    // card answers 6D 00.
    card_put_Pin("1234567");
    EXPECT_EQ(VerifyPIN(), kResultPluginError) << "6D 00";
}

struct PinForm {
    const char* pin;
    int32_t checkLength;
    int32_t checkType;
    int32_t reason;  // 0: the write is sent
};

TEST_F(Pin, ChangePinChecksTheFormAsTheSettingsSay) {
    // With the length check on, 6 to 12 digits pass: 5 and 13 are refused, 6 and 12 accepted. Each
    // check is switched off on its own, so "12a456" passes once checkType is 0 although its length
    // is still checked.
    const PinForm cases[] = {
        {"12345", 1, 1, kErrPinLength},         {"12345", 0, 1, 0},
        {"1234567890123", 1, 1, kErrPinLength}, {"1234567890123", 0, 1, 0},
        {"12a456", 1, 1, kErrPinDigits},        {"12a456", 1, 0, 0},
        {"12345", 1, 0, kErrPinLength},         {"123456", 1, 1, 0},
        {"123456789012", 1, 1, 0},
    };
    for (const PinForm& c : cases) {
        SCOPED_TRACE(c.pin);
        clearLogs();
        card_put_Pin(c.pin);
        // Pin already holds the padded form here, yet the length check counts only what was typed:
        // "12345" is refused although its block has 16 characters.
        const std::string block(g_card.Pin.view());
        std::string sentBlock = block;  // the digits go out as bytes, read back in upper case
        // toupper is undefined for negative values, hence the cast to unsigned char first.
        for (char& ch : sentBlock) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
        g_card.CheckPINLength = c.checkLength;
        g_card.CheckPINType = c.checkType;
        // Cleared so that the reason found below cannot be left over from the case before.
        g_card.uiSW12 = 0;
        const int64_t result = run(card_ChangePIN);
        if (c.reason) {
            EXPECT_EQ(result, kResultPluginError);
            EXPECT_EQ(g_card.uiSW12, c.reason);
            EXPECT_TRUE(sent().empty());
            EXPECT_EQ(g_card.Pin.view(), block);
        } else {
            EXPECT_EQ(result, 0);
            // A change is two commands, the SELECT of file 00C2 and then the write. No PIN was
            // verified, so the card refuses the write, but the result is still 0.
            EXPECT_EQ(sent(), (std::vector<std::string>{"00A402000200C2", "00D2010408" + sentBlock}));
        }
    }
}

TEST_F(Pin, ChangePinWritesThePinBlock) {
    struct Case {
        const char* pin;
        const char* block;
    };
    const Case cases[] = {{"123456789012", "123456789012FFFF"}, {"1234567", "1234567FFFFFFFFF"}};
    for (const Case& c : cases) {
        clearLogs();
        card_put_Pin(c.pin);
        EXPECT_EQ(run(card_ChangePIN), 0);
        EXPECT_EQ(sent().back(), std::string("00D2010408") + c.block);
    }
}

TEST_F(Pin, ChangePinLeavesTheVerdictToTheCard) {
    card_put_Pin("654321");
    EXPECT_EQ(run(card_ChangePIN), 0);
    EXPECT_EQ(g_card.uiSW12, 0x6982) << "the card refuses the write before a verification";

    g_card.baBuf = kRightBlock;
    g_card.bPq = 0x10;
    ASSERT_EQ(run(card_VerifyPIN), 0);
    // Needed a second time: card_VerifyPIN has just copied baBuf into Pin, and without this the
    // change would write 123456 back.
    card_put_Pin("654321");
    EXPECT_EQ(run(card_ChangePIN), 0);
    EXPECT_EQ(g_card.uiSW12, 36864);
    EXPECT_EQ(hexText(card_->profile().pinBlock), "654321FFFFFFFFFF");
}

TEST_F(Pin, ChangePinExchangeFailures) {
    card_put_Pin("123456");
    pcscdouble::failCall("SCardTransmit", 1, SCARD_E_COMM_DATA_LOST);
    EXPECT_EQ(run(card_ChangePIN), static_cast<int32_t>(SCARD_E_COMM_DATA_LOST));
    EXPECT_EQ(sent().size(), 1u) << "no write after a failed SELECT";
    // The count starts at this call, so the SELECT goes through and the write is the exchange that
    // fails.
    pcscdouble::failCall("SCardTransmit", 2, SCARD_W_REMOVED_CARD);
    EXPECT_EQ(run(card_ChangePIN), static_cast<int32_t>(SCARD_W_REMOVED_CARD));
}

}  // namespace
}  // namespace webatm::test
