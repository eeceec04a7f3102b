// A pull armed at a chosen exchange: the card answers the commands before
// it, is pulled out when that command arrives (the driver gets the start of
// an answer cut off by the connection's reset), and stays out until put back.
#include <poll.h>

#include <gtest/gtest.h>

#include "cardsim/card_slot.h"
#include "cardsim/control_commands.h"
#include "tests/cardsim/card_test_support.h"
#include "tests/cardsim/fake_driver.h"

namespace cardsim {
namespace {

using test::FakeDriver;
using test::hex;

// Runs a CardSlot and its driver in one thread over a real loopback connection, so the tests
// decide when each side acts. FakeDriver sends a framed command, poll waits until it is readable
// on slot.linkFd(), serviceLink lets the card handle it, and FakeDriver reads the answer. Control
// lines go straight to runControlCommand, without a socket. After a card is put back, acceptCard
// must take its new connection before the next command is sent.
constexpr std::string_view kSelectApp = "00A4040008A00000017295000100";
constexpr std::string_view kSelectFile = "00A40200021001";
constexpr std::string_view kReadIssueNumber = "00B2010400";

Profile defaultProfile() {
    std::optional<Profile> profile = loadProfile(test::profilePath("default.card"));
    // An EXPECT, since an ASSERT cannot be used in a function that returns a value; on failure an
    // empty Profile lets the test go on to report it.
    EXPECT_TRUE(profile);
    return profile.value_or(Profile{});
}

class PullAfter : public ::testing::Test {
protected:
    // The slot has connected in its constructor by now. The listener's backlog holds that
    // connection until it is accepted, so one thread can play both sides.
    void SetUp() override { ASSERT_TRUE(driver.acceptCard()); }

    // Sends a command and lets the card take it; its answer as hex, or
    // "truncated" when the card left in the middle of its answer.
    std::string exchange(std::string_view command) {
        driver.sendRaw(FakeDriver::frame(hex(command)));
        // Waits on the card's end of the connection, so that serviceLink is not called before the
        // command has arrived.
        pollfd p{slot.linkFd(), POLLIN, 0};
        if (::poll(&p, 1, 1000) != 1) return "no request reached the card";
        EXPECT_TRUE(slot.serviceLink());
        return driver.receive();
    }
    std::string control(std::string_view line) { return runControlCommand(slot, line).reply; }

    // Must stay above slot: members are built in order of declaration, and the slot needs the
    // listener's port. On destruction the slot goes first.
    FakeDriver driver;
    CardSlot slot{driver.port(), defaultProfile(), true, [](const std::string&) {}, [](const std::string&) {}};
};

TEST_F(PullAfter, TheNthCommandPullsTheCardUnanswered) {
    // Counts commands from the arming on: the first two are answered and the third pulls the card.
    ASSERT_EQ(control("pull-after 3"), "ok");
    EXPECT_EQ(exchange(kSelectApp).substr(0, 4), "6F17");
    EXPECT_EQ(exchange(kSelectFile), "9000");
    EXPECT_EQ(exchange(kReadIssueNumber), "truncated");
    EXPECT_FALSE(slot.present());
    EXPECT_EQ(control("state"), "ok absent");
    // The command that pulled the card counts as received although it got no full answer.
    EXPECT_EQ(control("count"), "ok 3");
    // The first four bytes of each command, in order of arrival.
    EXPECT_EQ(control("headers"), "ok 00A40400 00A40200 00B20104");

    // It stays out: nothing reconnects until it is put back, and then the
    // same card answers (it keeps what it received) with no pull armed.
    slot.keepConnected(std::chrono::milliseconds(0));
    EXPECT_FALSE(slot.connected());
    ASSERT_EQ(control("insert"), "ok");
    ASSERT_TRUE(driver.acceptCard());
    EXPECT_EQ(exchange(kSelectApp).substr(0, 4), "6F17");
    // The application and the file are selected again, because the record read depends on both.
    EXPECT_EQ(exchange(kSelectFile), "9000");
    EXPECT_EQ(exchange(kReadIssueNumber), "0108" + toHex(fromText("05012345")) + "9000");
    // Three commands before the pull and three after it: the same card goes on counting.
    EXPECT_EQ(control("count"), "ok 6");
}

TEST_F(PullAfter, OnePullsAtTheNextCommandAndCommandsQueuedBehindItGoUnanswered) {
    ASSERT_EQ(control("pull-after 1"), "ok");
    // Both frames go out in one send, so the second can already be waiting at the card when the
    // first one pulls it.
    Bytes both = FakeDriver::frame(hex(kSelectApp));
    const Bytes second = FakeDriver::frame(hex("00E2108004" "31323334" "00"));
    both.insert(both.end(), second.begin(), second.end());
    driver.sendRaw(both);
    pollfd p{slot.linkFd(), POLLIN, 0};
    ASSERT_EQ(::poll(&p, 1, 1000), 1);
    slot.serviceLink();
    EXPECT_EQ(driver.receive(), "truncated");
    EXPECT_EQ(control("count"), "ok 1");
    EXPECT_EQ(control("messages"), "ok") << "the TAC command behind it never reached the card";
}

TEST_F(PullAfter, CancelledArmingLetsEveryCommandThrough) {
    for (const char* cancel : {"pull-after 0", "pull-after off"}) {
        // Armed anew for each form of cancelling; without the cancel, the next command would pull
        // the card.
        ASSERT_EQ(control("pull-after 1"), "ok");
        ASSERT_EQ(control(cancel), "ok");
        EXPECT_EQ(exchange(kSelectFile), "6A82") << cancel;  // answered: no application selected yet
        EXPECT_TRUE(slot.present()) << cancel;
    }
}

TEST_F(PullAfter, SurvivesAPullByHandButNotAnotherCard) {
    ASSERT_EQ(control("pull-after 2"), "ok");
    EXPECT_EQ(exchange(kSelectApp).substr(0, 4), "6F17");
    // One of the two armed exchanges is used up here. The pull by hand leaves the other armed, so
    // the first command after the insert ends truncated.
    ASSERT_EQ(control("pull"), "ok");
    ASSERT_EQ(control("insert"), "ok");
    ASSERT_TRUE(driver.acceptCard());
    EXPECT_EQ(exchange(kSelectApp), "truncated") << "the second command since arming";

    ASSERT_EQ(control("pull-after 1"), "ok");
    // The card is already out after the truncated exchange, so another can go in. The arming made
    // for the first card must not reach it, or its first command would be cut off.
    ASSERT_EQ(control("insert " + test::profilePath("other.card")), "ok");
    ASSERT_TRUE(driver.acceptCard());
    EXPECT_EQ(control("count"), "ok 0") << "another card has received nothing";
    EXPECT_EQ(exchange(kSelectApp).substr(0, 4), "6F17");
    EXPECT_EQ(control("headers"), "ok 00A40400");
}

TEST_F(PullAfter, ADroppedLinkHandsOverWhatItKeptAndClosesInOrder) {
    // The first number is the exchange, the second how many bytes of its answer get through.
    ASSERT_EQ(control("drop-after 2 1"), "ok");
    EXPECT_EQ(exchange(kSelectApp).substr(0, 4), "6F17");
    // The frame's length is 1 and matches its content, unlike a pull, where the driver finds the
    // message cut short.
    EXPECT_EQ(exchange(kSelectFile), "90") << "one byte of 90 00 as a whole message";
    EXPECT_EQ(driver.receive(), "closed");
    EXPECT_FALSE(slot.present());

    ASSERT_EQ(control("insert"), "ok");
    ASSERT_TRUE(driver.acceptCard());
    // With no answer bytes kept, not even a frame header is sent before the close.
    ASSERT_EQ(control("drop-after 1 0"), "ok");
    driver.sendRaw(FakeDriver::frame(hex(kSelectApp)));
    pollfd p{slot.linkFd(), POLLIN, 0};
    ASSERT_EQ(::poll(&p, 1, 1000), 1);
    slot.serviceLink();
    EXPECT_EQ(driver.receive(), "closed") << "nothing of the answer";
    ASSERT_EQ(control("insert"), "ok");
    ASSERT_TRUE(driver.acceptCard());
    EXPECT_EQ(exchange(kSelectApp).substr(0, 4), "6F17") << "disarmed by the drop";
}

TEST(PullAfterCommand, RefusesWhatIsNoCount) {
    // The refusals depend on the text of the line alone, so no driver is set up to take this
    // slot's connection.
    CardSlot slot(1, defaultProfile(), true, [](const std::string&) {}, [](const std::string&) {});
    // The last count, 99999999999, is well formed but too large for 32 bits; it must be refused,
    // not wrapped to a smaller number.
    for (const char* line : {"pull-after", "pull-after -1", "pull-after 2x", "pull-after never",
                             "pull-after 99999999999"}) {
        EXPECT_EQ(runControlCommand(slot, line).reply, "error pull-after takes a number of exchanges or off")
            << line;
    }
    // Unlike pull-after, where 0 cancels, drop-after refuses a count of 0. Its second number may
    // be 0 or 1, so "2 2" fails on the bytes.
    for (const char* line : {"drop-after", "drop-after 2", "drop-after 0 0", "drop-after 2 2", "drop-after x 1"}) {
        EXPECT_EQ(runControlCommand(slot, line).reply,
                  "error drop-after takes a number of exchanges and 0 or 1 answer bytes")
            << line;
    }
    EXPECT_EQ(runControlCommand(slot, "count now").reply, "error count takes no argument");
}

}  // namespace
}  // namespace cardsim
