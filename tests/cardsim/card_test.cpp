// The emulated card's answers to the commands the plug-in sends, and to the
// malformed and out-of-order ones a real card also has to turn away.
#include <algorithm>
#include <set>
#include <vector>

#include <gtest/gtest.h>

#include "cardsim/card.h"
#include "tests/cardsim/card_test_support.h"

namespace cardsim {
namespace {

using test::hex;
using test::send;

// Feeds commands in hex to a Card built from testProfile and compares its responses, status word
// included. The CardExchange table covers single answers: a fresh card plays the preparatory
// commands, and just the last answer is checked. The tests after it follow state across several
// commands: the PIN and its remaining tries survive reset, while the selected application and the
// PIN verification do not. Order matters throughout: the application is selected first, then a
// file, and then its records can be read or written.
constexpr std::string_view kSelectApp = "00A4040008A00000017295000100";
// P1 02 selects by a two-byte file identifier, here 1001, and works only after kSelectApp.
constexpr std::string_view kSelect1001 = "00A40200021001";
constexpr std::string_view kSelect1002 = "00A40200021002";
constexpr std::string_view kSelect1080 = "00A40200021080";
constexpr std::string_view kSelectPin = "00A402000200C2";
// The data field is 8 bytes: the PIN digits, filled up with F to 16 digits. It has to equal
// pinBlock in testProfile.
constexpr std::string_view kVerifyRight = "002000100812345FFFFFFFFFFF";  // PIN 12345
constexpr std::string_view kVerifyWrong = "002000100899999FFFFFFFFFFF";
// Just the block, without a header: tests put 00D2010408 in front to write it and 0020001008 to
// verify it.
constexpr std::string_view kNewPinBlock = "654321FFFFFFFFFF";

// A card with three accounts, one designated account and two log records.
Profile testProfile() {
    Profile profile;
    profile.issueNumber = fromText("05012345");
    // 30 bytes, so the remark record announces the length 1E.
    profile.remark = Bytes(30, 0x41);
    profile.accounts = {fromText("0000000000000001"), fromText("0000000000000002"),
                        fromText("0000000000000003")};
    profile.designatedAccounts = {fromText("000000000000000000000009")};
    profile.pinBlock = hex("12345FFFFFFFFFFF");
    profile.cardKey = hex("000102030405060708090A0B0C0D0E0F");
    // The counter is raised before it is answered, so the first TAC reports 42.
    profile.transactionCounter = 41;
    // Newest first: AA01 is read as record 1 and AA02 as record 2.
    profile.log = {hex("AA01"), hex("AA02")};
    return profile;
}

std::string repeat(std::string_view piece, int times) {
    std::string text;
    for (int i = 0; i < times; ++i) text += piece;
    return text;
}

// One row of the exchange table. An empty before list means the command meets a card on which
// nothing has been selected yet.
struct ExchangeCase {
    const char* what;
    std::vector<std::string_view> before;  // commands sent first, answers not checked
    std::string_view command;
    std::string expected;  // the whole response, hex
};

// GoogleTest finds this overload by argument type and prints the case's description instead of a
// dump of its bytes.
void PrintTo(const ExchangeCase& c, std::ostream* os) { *os << c.what; }

class CardExchange : public ::testing::TestWithParam<ExchangeCase> {};

TEST_P(CardExchange, AnswersAsARealCardWould) {
    const ExchangeCase& c = GetParam();
    // A new card for each case, so PIN tries or a written PIN cannot leak from one row into the
    // next.
    Card card(testProfile());
    for (std::string_view command : c.before) card.transmit(hex(command));
    EXPECT_EQ(send(card, c.command), c.expected);
}

// The status words tell apart how far a command got: 6985 without the application, 6986 without a
// file, 6A83 for a record that is not there. In file 1001 the accounts start at record 3, so three
// accounts fill records 3 to 5 and record 6 answers 6A83. Lengths in the expected answers count
// what follows them: the FCI's 17 is 23 bytes, made of 10 for the 84 field and 13 for the A5
// field. The random number rows need no application, so their errors come from the parameters
// alone.
INSTANTIATE_TEST_SUITE_P(
    Commands, CardExchange,
    ::testing::Values(
        // Framing and class.
        ExchangeCase{"fewer than four bytes", {}, "00A404", "6700"},
        ExchangeCase{"Lc longer than the data", {}, "00A4040008A000000172", "6700"},
        ExchangeCase{"data longer than Lc and Le", {}, "00A40200021001AABB", "6700"},
        ExchangeCase{"class other than 00", {}, "80A4040008A00000017295000100", "6E00"},
        ExchangeCase{"unknown instruction", {}, "00CA000000", "6D00"},
        // Selecting the application.
        ExchangeCase{"SELECT of the application answers its FCI", {}, kSelectApp,
                     "6F17" "8408A000000172950001" "A50B" "50" "0946494E414E4349414C" "9000"},
        ExchangeCase{"SELECT of the application without Le", {}, "00A4040008A000000172950001",
                     "6F178408A000000172950001A50B500946494E414E4349414C9000"},
        ExchangeCase{"SELECT of another application", {}, "00A4040008A00000017295000200", "6A82"},
        ExchangeCase{"SELECT with unknown P1", {}, "00A4080002100100", "6A86"},
        // Selecting files.
        ExchangeCase{"file SELECT before the application", {}, kSelect1001, "6A82"},
        ExchangeCase{"file SELECT of a known file", {kSelectApp}, kSelect1001, "9000"},
        ExchangeCase{"file SELECT of an unknown file", {kSelectApp}, "00A40200022001", "6A82"},
        ExchangeCase{"file SELECT with a one-byte identifier", {kSelectApp}, "00A402000110", "6700"},
        // READ RECORD of file 1001.
        ExchangeCase{"READ RECORD before the application", {}, "00B2010400", "6985"},
        ExchangeCase{"READ RECORD with no file selected", {kSelectApp}, "00B2010400", "6986"},
        ExchangeCase{"issue number record", {kSelectApp, kSelect1001}, "00B2010400",
                     "0108" "3035303132333435" "9000"},
        ExchangeCase{"remark record", {kSelectApp, kSelect1001}, "00B2020400",
                     "021E" + repeat("41", 30) + "9000"},
        ExchangeCase{"first account record", {kSelectApp, kSelect1001}, "00B2030400",
                     "0310" "30303030303030303030303030303031" "9000"},
        ExchangeCase{"third account record", {kSelectApp, kSelect1001}, "00B2050400",
                     "0510" "30303030303030303030303030303033" "9000"},
        ExchangeCase{"account record the card lacks", {kSelectApp, kSelect1001}, "00B2060400", "6A83"},
        ExchangeCase{"record 0", {kSelectApp, kSelect1001}, "00B2000400", "6A83"},
        ExchangeCase{"record 11", {kSelectApp, kSelect1001}, "00B20B0400", "6A83"},
        ExchangeCase{"READ RECORD with P2 other than 04", {kSelectApp, kSelect1001}, "00B2010C00", "6A86"},
        ExchangeCase{"READ RECORD with a data field", {kSelectApp, kSelect1001}, "00B2010401AA", "6700"},
        ExchangeCase{"READ RECORD without Le", {kSelectApp, kSelect1001}, "00B20104", "6700"},
        ExchangeCase{"failed SELECT keeps the current file", {kSelectApp, kSelect1001, "00A40200022001"},
                     "00B2010400", "010830353031323334359000"},
        // Files 1002, 1080, 00C2.
        ExchangeCase{"designated account record", {kSelectApp, kSelect1002}, "00B2010400",
                     "0118" "303030303030303030303030303030303030303030303039" "9000"},
        ExchangeCase{"designated account the card lacks", {kSelectApp, kSelect1002}, "00B2020400", "6A83"},
        ExchangeCase{"newest log record, whole", {kSelectApp, kSelect1080}, "00B2010400", "AA019000"},
        ExchangeCase{"older log record", {kSelectApp, kSelect1080}, "00B2020400", "AA029000"},
        ExchangeCase{"log record the card lacks", {kSelectApp, kSelect1080}, "00B2030400", "6A83"},
        ExchangeCase{"the PIN cannot be read", {kSelectApp, kSelectPin}, "00B2010400", "6982"},
        // VERIFY.
        ExchangeCase{"VERIFY before the application", {}, kVerifyRight, "6985"},
        ExchangeCase{"VERIFY of the right PIN", {kSelectApp}, kVerifyRight, "9000"},
        ExchangeCase{"VERIFY of a wrong PIN", {kSelectApp}, kVerifyWrong, "63C2"},
        ExchangeCase{"VERIFY of an unknown PIN reference", {kSelectApp}, "002000110812345FFFFFFFFFFF", "6A88"},
        ExchangeCase{"VERIFY with P1 other than 00", {kSelectApp}, "002001100812345FFFFFFFFFFF", "6A86"},
        ExchangeCase{"VERIFY of a 7-byte block", {kSelectApp}, "002000100712345FFFFFFFFF", "6700"},
        // WRITE RECORD of the PIN.
        ExchangeCase{"WRITE RECORD without a verified PIN", {kSelectApp, kSelectPin},
                     "00D2010408654321FFFFFFFFFF", "6982"},
        ExchangeCase{"WRITE RECORD after a wrong PIN", {kSelectApp, kVerifyRight, kVerifyWrong, kSelectPin},
                     "00D2010408654321FFFFFFFFFF", "6982"},
        ExchangeCase{"WRITE RECORD after VERIFY", {kSelectApp, kVerifyRight, kSelectPin},
                     "00D2010408654321FFFFFFFFFF", "9000"},
        ExchangeCase{"WRITE RECORD with no file selected", {kSelectApp, kVerifyRight},
                     "00D2010408654321FFFFFFFFFF", "6986"},
        ExchangeCase{"WRITE RECORD to a read-only file", {kSelectApp, kVerifyRight, kSelect1001},
                     "00D2010408654321FFFFFFFFFF", "6982"},
        ExchangeCase{"WRITE RECORD of PIN record 2", {kSelectApp, kVerifyRight, kSelectPin},
                     "00D2020408654321FFFFFFFFFF", "6A83"},
        ExchangeCase{"WRITE RECORD of 4 bytes", {kSelectApp, kVerifyRight, kSelectPin},
                     "00D201040465432100", "6700"},
        // TAC and random number rejections.
        ExchangeCase{"TAC before the application", {}, "00E210800431323334" "00", "6985"},
        ExchangeCase{"TAC with other P1 P2", {kSelectApp}, "00E21180043132333400", "6A86"},
        ExchangeCase{"random number with P1 set", {}, "0086010008", "6A86"},
        ExchangeCase{"random number with a data field", {}, "008600000100", "6700"},
        ExchangeCase{"random number without Le", {}, "00860000", "6700"}));

TEST(CardPin, WrongPinsCountDownAndBlock) {
    Card card(testProfile());
    send(card, kSelectApp);
    // The last digit of 63Cx is the number of tries left, so three wrong PINs lead from 63C2 to
    // 63C0.
    EXPECT_EQ(send(card, kVerifyWrong), "63C2");
    EXPECT_EQ(send(card, kVerifyWrong), "63C1");
    EXPECT_EQ(send(card, kVerifyWrong), "63C0");
    // With no try left even the right PIN is refused, and with 6983 rather than another 63Cx.
    EXPECT_EQ(send(card, kVerifyRight), "6983");
    EXPECT_EQ(card.profile().pinTriesLeft, 0);
    card.reset();  // a blocked PIN stays blocked across sessions
    send(card, kSelectApp);
    EXPECT_EQ(send(card, kVerifyRight), "6983");
}

TEST(CardPin, RightPinRestoresTheCounter) {
    Card card(testProfile());
    send(card, kSelectApp);
    EXPECT_EQ(send(card, kVerifyWrong), "63C2");
    EXPECT_EQ(send(card, kVerifyWrong), "63C1");
    EXPECT_EQ(send(card, kVerifyRight), "9000");
    // Back to two left, not zero: the right PIN had restored all three tries.
    EXPECT_EQ(send(card, kVerifyWrong), "63C2");
}

TEST(CardPin, WrittenPinReplacesTheOldOneAcrossSessions) {
    Card card(testProfile());
    send(card, kSelectApp);
    send(card, kVerifyRight);
    send(card, kSelectPin);
    // Writing needs both steps before it: a verified PIN and the PIN file as the current file.
    ASSERT_EQ(send(card, "00D2010408" + std::string(kNewPinBlock)), "9000");
    card.reset();
    send(card, kSelectApp);
    // The old PIN now counts as a wrong one and costs a try, which shows that the write outlasted
    // the reset.
    EXPECT_EQ(send(card, kVerifyRight), "63C2");
    EXPECT_EQ(send(card, "0020001008" + std::string(kNewPinBlock)), "9000");
}

TEST(CardPin, VerificationDoesNotOutliveTheSession) {
    Card card(testProfile());
    send(card, kSelectApp);
    send(card, kVerifyRight);
    card.reset();
    send(card, kSelectApp);
    // Application and file are selected again, so the missing verification is the one reason left
    // for 6982.
    send(card, kSelectPin);
    EXPECT_EQ(send(card, "00D2010408" + std::string(kNewPinBlock)), "6982");
}

TEST(CardSession, ResetDeselectsTheApplication) {
    Card card(testProfile());
    send(card, kSelectApp);
    send(card, kSelect1001);
    card.reset();
    // 6985 and not 6986: the application is gone as well, not merely the file.
    EXPECT_EQ(send(card, "00B2010400"), "6985");
}

TEST(CardSession, CardWithoutTheApplication) {
    Profile profile = testProfile();
    profile.hasApplication = false;
    Card card(profile);
    EXPECT_EQ(send(card, kSelectApp), "6A82");
    // With no application to select, a file SELECT gets the same answer as one sent too early.
    EXPECT_EQ(send(card, kSelect1001), "6A82");
}

TEST(CardTac, KnownAnswerOfTheTacFunction) {
    // HMAC-SHA256 test case 1 of RFC 4231, cut to 8 bytes.
    const Bytes key(20, 0x0B);
    EXPECT_EQ(toHex(computeTac(key, fromText("Hi There"))), "B0344C61D8DB3853");
}

class CardTransaction : public ::testing::Test {
protected:
    // Selects the application up front, because a TAC command without it is turned away with 6985.
    void SetUp() override { send(card, kSelectApp); }
    Card card{testProfile()};
    // 34 bytes of text, longer than the 18 that go into a log record, so the cut can be seen.
    const Bytes message = fromText("2523" "00000000012300" "ABCDEFGH" "12345678");
    // Builds the TAC command around message. Lc is a single byte, so a message over 255 bytes
    // would get a wrong length.
    std::string command() const {
        return "00E21080" + toHex({static_cast<std::uint8_t>(message.size())}) + toHex(message) + "00";
    }
};

TEST_F(CardTransaction, AnswersCardDataLengthAndTac) {
    const std::string tac = toHex(computeTac(testProfile().cardKey, message));
    // 1 byte unused, counter 42 as 8 digits, length 00 08, the TAC, 90 00.
    EXPECT_EQ(send(card, command()), "00" "3030303030303432" "0008" + tac + "9000");
    // The raised counter is stored in the profile too, so the next transaction goes on from 42.
    EXPECT_EQ(card.profile().transactionCounter, 42u);
}

TEST_F(CardTransaction, KeepsEveryMessageInOrder) {
    send(card, command());
    send(card, "00E210800431323334" "00");
    ASSERT_EQ(card.tacMessages().size(), 2u);
    // The oldest message comes first here, the reverse of the log's order.
    EXPECT_EQ(card.tacMessages()[0], message);
    EXPECT_EQ(card.tacMessages()[1], fromText("1234"));
}

TEST_F(CardTransaction, RejectedCommandIsNotRecorded) {
    // P1 is 11 instead of 10. The refusal must come before anything is stored, so the two log
    // records of the profile stay alone.
    send(card, "00E21180043132333400");
    EXPECT_TRUE(card.tacMessages().empty());
    EXPECT_EQ(card.profile().log.size(), 2u);
}

TEST_F(CardTransaction, AppendsTheNewestLogRecordFirst) {
    const Bytes tac = computeTac(testProfile().cardKey, message);
    send(card, command());
    send(card, kSelect1080);
    // Counter digits, the first 18 message bytes, the TAC.
    const std::string expected = "3030303030303432" + toHex(Bytes(message.begin(), message.begin() + 18)) + toHex(tac);
    EXPECT_EQ(send(card, "00B2010400"), expected + "9000");
    // The new record took number 1 and moved AA01 from record 1 to 2 and AA02 from 2 to 3.
    EXPECT_EQ(send(card, "00B2020400"), "AA019000");
    EXPECT_EQ(send(card, "00B2030400"), "AA029000");
}

TEST_F(CardTransaction, ShortMessageIsLoggedWithZeroFill) {
    send(card, "00E210800431323334" "00");
    // The 4 message bytes are filled with 14 zero bytes to reach 18, which is 28 hex zeros. The
    // TAC is still computed over the 4 bytes alone, not over the filled field.
    EXPECT_EQ(toHex(card.profile().log.front()),
              "3030303030303432" "31323334" + std::string(28, '0') +
                  toHex(computeTac(testProfile().cardKey, fromText("1234"))));
}

TEST_F(CardTransaction, LogKeepsTheTenNewest) {
    // Two records from the profile and nine new ones make eleven, one more than the log holds.
    for (int i = 0; i < 9; ++i) send(card, command());
    ASSERT_EQ(card.profile().log.size(), 10u);
    EXPECT_EQ(toHex(card.profile().log.back()), "AA01");  // AA02 fell out
    send(card, kSelect1080);
    // 0A is record 10, the last one, so the oldest surviving record can still be read.
    EXPECT_EQ(send(card, "00B20A0400"), "AA019000");
}

TEST(CardRandom, GivesEightFreshBytes) {
    Card card(testProfile());
    std::set<std::string> seen;
    for (int i = 0; i < 4; ++i) {
        // No SELECT comes first: the random number is given without an application. Le 08 asks for
        // 8 bytes, and the status word makes 10.
        const Bytes response = card.transmit(hex("0086000008"));
        ASSERT_EQ(response.size(), 10u);
        EXPECT_EQ(toHex(Bytes(response.end() - 2, response.end())), "9000");
        seen.insert(toHex(Bytes(response.begin(), response.end() - 2)));
    }
    // A set drops duplicates, so four entries mean that no answer was repeated.
    EXPECT_EQ(seen.size(), 4u);
}

TEST(CardLimits, OverlongRecordIsCutToKeepTheResponseWithin258Bytes) {
    Profile profile = testProfile();
    // 300 bytes and a status word would make 302. The response ends at 258, so 256 bytes of the
    // record remain and the cut falls on the data, not on the status word.
    profile.log = {Bytes(300, 0x5A)};
    Card card(profile);
    send(card, kSelectApp);
    send(card, kSelect1080);
    const Bytes response = card.transmit(hex("00B2010400"));
    EXPECT_EQ(response.size(), 258u);
    EXPECT_EQ(toHex(Bytes(response.end() - 2, response.end())), "9000");
}

TEST(CardAtr, AnnouncesOnlyT1WithAValidCheckByte) {
    const Bytes& atr = cardAtr();
    // One byte each for TS, T0 and TD1, then 8 historical bytes and the check byte TCK.
    ASSERT_EQ(atr.size(), 12u);
    EXPECT_EQ(atr[0], 0x3B);
    EXPECT_EQ(atr[1], 0x88);  // TD1 present, 8 historical bytes
    EXPECT_EQ(atr[2], 0x01);  // TD1: T=1, no further interface bytes
    std::uint8_t check = 0;
    // Starts at 1 because the first byte, TS, is not part of the check sum.
    for (std::size_t i = 1; i < atr.size(); ++i) check ^= atr[i];
    EXPECT_EQ(check, 0);  // T0 ... TCK XOR to zero
}

}  // namespace
}  // namespace cardsim
