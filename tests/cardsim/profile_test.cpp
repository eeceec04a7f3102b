// Profile files: the shipped cards load, every key lands in its field, and a
// faulty file is refused with the line that is wrong.
#include <filesystem>

#include <gtest/gtest.h>

#include "cardsim/profile.h"
#include "tests/cardsim/card_test_support.h"

namespace cardsim {
namespace {

using test::hex;

// Checks how card profiles are read, from the smallest part up: pinBlockFromDigits makes the PIN
// block, parseProfile turns a whole text into a Profile, and loadProfile does so for a file. All
// three return an empty optional on refusal, and the latter two explain it in the error string.
// The parser tests use texts written in place, while the load tests read the shipped files and pin
// down the differences between cards that other tests depend on.
TEST(PinBlock, DigitsThenFFill) {
    struct Case {
        const char* pin;
        const char* block;  // empty: refused
    };
    // A block is 8 bytes, or 16 hex digits: 6 digits take 10 F's. With 7 digits the last one
    // shares its byte with the fill, 7F. Sixteen digits leave no room for fill, and a seventeenth
    // is refused.
    const Case cases[] = {
        {"123456", "123456FFFFFFFFFF"},
        {"1234567", "1234567FFFFFFFFF"},
        {"123456789012", "123456789012FFFF"},
        {"1234567890123456", "1234567890123456"},
        {"", ""},
        {"12345678901234567", ""},
        {"12a456", ""},
    };
    for (const Case& c : cases) {
        const std::optional<Bytes> block = pinBlockFromDigits(c.pin);
        // A refusal is turned into the empty string, which matches the empty block in the table.
        EXPECT_EQ(block ? toHex(*block) : "", c.block) << "PIN " << c.pin;
    }
}

TEST(ProfileParse, EveryKeyLandsInItsField) {
    std::string error;
    // The text also varies its layout: a comment, a blank line, a CR before the line end, spaces
    // around an entry and lower-case hex must all be accepted. The keys account, account_hex and
    // log may add entries to a list.
    const std::optional<Profile> profile = parseProfile(
        "# comment line\n"
        "\n"
        "issue_number = 05012345\n"
        "remark = 4142\r\n"
        "  account = 0000000000000001  \n"
        "account_hex = 3030009090\n"
        "designated_account = 000000000000000000000009\n"
        "pin = 1234\n"
        "pin_tries = 2\n"
        "card_key = 0A0B\n"
        "counter = 17\n"
        "log = AA01\n"
        "log = aa02\n",
        &error);
    ASSERT_TRUE(profile) << error;
    EXPECT_TRUE(profile->hasApplication);
    EXPECT_EQ(profile->issueNumber, fromText("05012345"));
    EXPECT_EQ(profile->remark, hex("4142"));
    ASSERT_EQ(profile->accounts.size(), 2u);
    EXPECT_EQ(profile->accounts[0], fromText("0000000000000001"));
    // Both account keys fill the same list in file order; account takes its value as text,
    // account_hex as byte values, here five bytes from ten digits.
    EXPECT_EQ(profile->accounts[1], hex("3030009090"));
    EXPECT_EQ(profile->designatedAccounts, std::vector<Bytes>{fromText("000000000000000000000009")});
    EXPECT_EQ(profile->pinBlock, hex("1234FFFFFFFFFFFF"));
    EXPECT_EQ(profile->pinTriesLeft, 2);
    EXPECT_EQ(profile->cardKey, hex("0A0B"));
    // Read as decimal; as hex it would be 23.
    EXPECT_EQ(profile->transactionCounter, 17u);
    EXPECT_EQ(profile->log, (std::vector<Bytes>{hex("AA01"), hex("AA02")}));
}

TEST(ProfileParse, CardWithoutTheApplicationNeedsNoPinOrKey) {
    const std::optional<Profile> profile = parseProfile("application = no\n");
    // The same text without "application = no" would be refused for its missing pin and card_key.
    ASSERT_TRUE(profile);
    EXPECT_FALSE(profile->hasApplication);
}

TEST(ProfileParse, FaultyFilesAreRefusedWithTheirLine) {
    const std::string base = "pin = 1234\ncard_key = 0A0B\n";
    const std::string nineAccounts = [] {
        std::string text;
        for (int i = 0; i < 9; ++i) text += "account = 000000000000000" + std::to_string(i) + "\n";
        return text;
    }();
    struct Case {
        std::string text;
        const char* message;
    };
    // Several cases sit just past a limit: 414 has half a byte too many, and the issue number has
    // nine characters. A missing key has no line to name, since it is known to be missing only
    // after the whole text is read.
    const Case cases[] = {
        {base + "colour = blue\n", "line 3: colour: unknown key"},
        {base + "no equals sign\n", "line 3: expected key = value"},
        {base + "remark = 414\n", "line 3: remark: invalid value"},
        {base + "remark = 41GG\n", "line 3: remark: invalid value"},
        {base + "issue_number = 123456789\n", "line 3: issue_number: invalid value"},
        {base + "account = 00000000000000001\n", "line 3: account: invalid value"},
        {base + nineAccounts, "line 11: account: more than 8 entries"},
        {base + "pin_tries = 4\n", "line 3: pin_tries: invalid value"},
        {base + "application = maybe\n", "line 3: application: invalid value"},
        {base + "card_key = \n", "line 3: card_key: invalid value"},
        {"card_key = 0A0B\n", "missing pin"},
        {"pin = 1234\n", "missing card_key"},
    };
    for (const Case& c : cases) {
        std::string error;
        EXPECT_FALSE(parseProfile(c.text, &error)) << c.text;
        EXPECT_EQ(error, c.message) << c.text;
    }
}

TEST(ProfileLoad, EveryShippedProfileLoads) {
    int count = 0;
    // Walks the directory, so a newly added profile is checked without a change here; files with
    // another extension are skipped.
    for (const auto& entry : std::filesystem::directory_iterator(CARDSIM_PROFILE_DIR)) {
        if (entry.path().extension() != ".card") continue;
        std::string error;
        EXPECT_TRUE(loadProfile(entry.path().string(), &error)) << error;
        ++count;
    }
    // Without this the test would pass on a directory with no profiles, where the loop body does
    // not run.
    EXPECT_GE(count, 3);
}

TEST(ProfileLoad, ShippedCardsDifferAsTestsExpect) {
    const auto main = loadProfile(test::profilePath("default.card"));
    const auto other = loadProfile(test::profilePath("other.card"));
    const auto none = loadProfile(test::profilePath("no-application.card"));
    const auto three = loadProfile(test::profilePath("three-accounts.card"));
    const auto fourLog = loadProfile(test::profilePath("four-log-records.card"));
    // Checked together before any of them is dereferenced below.
    ASSERT_TRUE(main && other && none && three && fourLog);
    // If two cards had the same number, a test that swaps them could not tell which one answered.
    EXPECT_NE(main->issueNumber, other->issueNumber);
    EXPECT_NE(main->remark, other->remark);
    EXPECT_NE(main->accounts, other->accounts);
    EXPECT_EQ(main->remark.size(), 30u);
    EXPECT_FALSE(none->hasApplication);
    EXPECT_EQ(three->accounts.size(), 3u);
    EXPECT_EQ(fourLog->log.size(), 4u);
}

TEST(ProfileLoad, MissingFileNamesThePath) {
    std::string error;
    EXPECT_FALSE(loadProfile("/nonexistent/x.card", &error));
    // A file that cannot be opened has no line to blame, so the message names the path instead.
    EXPECT_EQ(error, "cannot open /nonexistent/x.card");
}

}  // namespace
}  // namespace cardsim
