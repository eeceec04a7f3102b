// The server's MAC equals the plug-in's for a table of inputs; verification
// refuses every changed byte of MAC, TAC and data.
#include <gtest/gtest.h>

#include <cctype>

#include "bank/bank_mac.h"
#include "tests/bank/plugin_mac.h"

namespace webatm::testing {
namespace {

using bank::BuildKey;

// One input of the table. The name becomes part of the test's name, so it must be unique and hold
// only letters and digits.
struct Sealed {
    const char* name;
    std::string tac;
    std::string data;
};

// The cases cover empty data, data as long as the TAC, bytes outside ASCII and a TAC that is no
// hex text. The last one has 16 + 96 = 112 bytes, the most that fits; 113 are refused further
// down.
const Sealed kInputs[] = {
    {"TacAlone", "0123456789ABCDEF", ""},
    {"TacAndShortData", "5A5A5A5A00FF00FF", "A1B2C3D4E5"},
    {"TacAndSixteen", "0123456789ABCDEF", "0123456789ABCDEF"},
    {"PageText", "9F8E7D6C5B4A3928", "acct=12345678901234;amt=100"},
    {"ChineseText", "9F8E7D6C5B4A3928", "轉帳金額一百元"},
    {"ErrorRandom", "Error", ""},
    {"LongestThatFits", "0123456789ABCDEF", std::string(96, '7')},
};

class BankMacTable : public ::testing::TestWithParam<Sealed> {};

TEST_P(BankMacTable, EqualsThePluginsMacAndVerifies) {
    const Sealed& s = GetParam();
    const std::string plugin = PluginMac(s.tac, s.data);
    // ComputeMac gives an optional, and an empty one is unequal to any string, so a refusal to
    // compute fails here too.
    ASSERT_EQ(bank::ComputeMac(BuildKey(), s.tac, s.data), plugin);
    EXPECT_TRUE(bank::VerifyMac(BuildKey(), s.tac, s.data, plugin));
}

TEST_P(BankMacTable, RefusesEveryChangedByte) {
    const Sealed& s = GetParam();
    const std::string mac = PluginMac(s.tac, s.data);
    for (std::size_t i = 0; i < mac.size(); ++i) {
        std::string changed = mac;
        // A '0' becomes '1' and anything else '0', so the character always changes and stays a
        // valid digit: the refusal must come from the value, not the form.
        changed[i] = changed[i] == '0' ? '1' : '0';
        EXPECT_FALSE(bank::VerifyMac(BuildKey(), s.tac, s.data, changed)) << "MAC character " << i;
    }
    for (std::size_t i = 0; i < s.tac.size(); ++i) {
        std::string tac = s.tac;
        // Flipping the lowest bit always gives another byte: '0' turns into '1', 'A' into '@'.
        tac[i] ^= 0x01;
        EXPECT_FALSE(bank::VerifyMac(BuildKey(), tac, s.data, mac)) << "TAC character " << i;
    }
    // Runs over bytes, not characters, so the Chinese text is changed inside its characters; with
    // empty data nothing runs.
    for (std::size_t i = 0; i < s.data.size(); ++i) {
        std::string data = s.data;
        data[i] ^= 0x01;
        EXPECT_FALSE(bank::VerifyMac(BuildKey(), s.tac, data, mac)) << "data byte " << i;
    }
}

INSTANTIATE_TEST_SUITE_P(Inputs, BankMacTable, ::testing::ValuesIn(kInputs),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(BankMac, RefusesCutExtendedLowerCaseAndMarkerMacs) {
    const std::string tac = "0123456789ABCDEF";
    const std::string data = "A1B2C3D4E5";
    const std::string mac = PluginMac(tac, data);
    std::string lower = mac;
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    // The lower-case copy differs from the MAC only if the MAC has a letter in it; with digits
    // alone it would verify and the test would fail.
    for (const std::string& wrong : {mac.substr(0, 32), mac + "0", lower, std::string("")}) {
        EXPECT_FALSE(bank::VerifyMac(BuildKey(), tac, data, wrong)) << wrong;
    }
    // One byte over the limit. The plug-in then answers with a marker text and the server with no
    // MAC, and the marker itself must not verify as one.
    const std::string tooLong(113, 'T');
    EXPECT_EQ(PluginMac(tooLong, ""), kMACTooLong);
    EXPECT_EQ(bank::ComputeMac(BuildKey(), tooLong, ""), std::nullopt);
    EXPECT_FALSE(bank::VerifyMac(BuildKey(), tooLong, "", kMACTooLong));
}

// For no input at all the plug-in's MAC is empty, so a plain comparison of the two empty strings
// would succeed; VerifyMac has to refuse it.
TEST(BankMac, RefusesTheEmptyMacOfNothing) {
    EXPECT_EQ(PluginMac("", ""), "");
    EXPECT_FALSE(bank::VerifyMac(BuildKey(), "", "", ""));
}

TEST(BankMac, AnswersTheRandomNumberAsThePluginExpects) {
    for (const char* random : {"0011223344556677", "F0E1D2C3B4A59687"}) {
        const std::optional<std::string> answer = bank::AnswerRandom(BuildKey(), random);
        // Stops the test before the empty optional would be dereferenced below.
        ASSERT_TRUE(answer);
        EXPECT_EQ(answer->size(), 32u);
        EXPECT_EQ(*answer, PluginAnswer(random));
    }
}

TEST(BankMac, AnotherKeyGivesAnotherMac) {
    const std::optional<bank::MacKey> other = bank::KeyFromText("AnotherKey000016");
    ASSERT_TRUE(other);
    // Makes sure the keys differ, so that the next check tells something about the key.
    EXPECT_NE(*other, BuildKey());
    EXPECT_NE(bank::ComputeMac(*other, "0123456789ABCDEF", ""), PluginMac("0123456789ABCDEF", ""));
    // A key text of 16 characters was accepted above; 5 and 17 are refused.
    EXPECT_FALSE(bank::KeyFromText("short"));
    EXPECT_FALSE(bank::KeyFromText("seventeen chars!!"));
}

}  // namespace
}  // namespace webatm::testing
