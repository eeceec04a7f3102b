// The card program's two interfaces without pcscd: the vpcd framing and
// controls against a stand-in for the driver, and the control commands.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <memory>

#include <gtest/gtest.h>

#include "cardsim/card_slot.h"
#include "cardsim/control_commands.h"
#include "tests/cardsim/card_test_support.h"
#include "tests/cardsim/fake_driver.h"

namespace cardsim {
namespace {

using test::FakeDriver;
using test::hex;

// Drives a CardSlot from both sides: FakeDriver plays the driver at the far end of the connection,
// and runControlCommand gives the operator's commands. The slot connects out, so the driver has to
// be listening first and accept before it sends anything. An exchange then takes three steps: send
// a frame, pump the slot once so that it reads and answers, and receive the reply. Replies must be
// taken in order, or a later receive gets an earlier answer. smallProfile supplies the PIN and
// issue number the checks rely on.
Profile smallProfile() {
    Profile profile;
    profile.issueNumber = fromText("05012345");
    profile.pinBlock = hex("123456FFFFFFFFFF");
    profile.cardKey = hex("01");
    return profile;
}

class SlotWithDriver : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(driver.acceptCard()); }
    // Lets the slot answer what the driver sent.
    void pump() {
        // Waits at most a second for input, so a slot that lost its connection fails the test
        // instead of hanging it.
        pollfd p{slot.linkFd(), POLLIN, 0};
        ASSERT_EQ(::poll(&p, 1, 1000), 1);
        slot.serviceLink();
    }
    // Must stay declared before slot: members are built in this order, and slot's initializer asks
    // the driver for its port.
    FakeDriver driver;
    CardSlot slot{driver.port(), smallProfile(), true, [](const std::string&) {}, [](const std::string&) {}};
};

TEST_F(SlotWithDriver, AnswersTheAtrRequestWithTheAtr) {
    // A frame of a single byte is a control, not a card command.
    driver.sendRaw(FakeDriver::frame({0x04}));
    pump();
    EXPECT_EQ(driver.receive(), toHex(cardAtr()));
}

TEST_F(SlotWithDriver, AnswersCommandsSplitAndJoinedAcrossReads) {
    Bytes both = FakeDriver::frame(hex("00A4040008A00000017295000100"));
    const Bytes second = FakeDriver::frame(hex("00A40200021001"));
    both.insert(both.end(), second.begin(), second.end());
    // The first 3 bytes alone, then the rest of both frames together.
    driver.sendRaw(Bytes(both.begin(), both.begin() + 3));
    pump();
    driver.sendRaw(Bytes(both.begin() + 3, both.end()));
    // The first pump saw an unfinished frame and had to keep its bytes; this one must complete it
    // and also answer the second command from the same read.
    pump();
    EXPECT_EQ(driver.receive().substr(0, 4), "6F17");
    // 9000 also proves the order: the file SELECT succeeds only once the application SELECT before
    // it has been carried out.
    EXPECT_EQ(driver.receive(), "9000");
}

TEST_F(SlotWithDriver, PowerControlsEndTheSession) {
    for (std::uint8_t control : {0x00, 0x01, 0x02}) {
        driver.sendRaw(FakeDriver::frame(hex("00A4040008A00000017295000100")));
        pump();
        driver.receive();
        driver.sendRaw(FakeDriver::frame({control}));
        pump();
        driver.sendRaw(FakeDriver::frame(hex("00A40200021001")));
        pump();
        // Within the old session this file SELECT would answer 9000. 6A82 shows the application is
        // no longer selected, and as it is the next thing received, the control itself got no
        // answer.
        EXPECT_EQ(driver.receive(), "6A82") << "after control " << int(control);
    }
}

TEST_F(SlotWithDriver, PullClosesTheConnectionAndInsertReconnectsTheSameCard) {
    driver.sendRaw(FakeDriver::frame(hex("00A4040008A00000017295000100")));
    pump();
    driver.receive();
    // The PIN is 123456, so 999999 is wrong and costs one try, leaving two.
    driver.sendRaw(FakeDriver::frame(hex("0020001008999999FFFFFFFFFF")));
    pump();
    ASSERT_EQ(driver.receive(), "63C2");

    slot.pull();
    EXPECT_FALSE(slot.present());
    EXPECT_EQ(driver.receive(), "closed");

    slot.insert();
    ASSERT_TRUE(driver.acceptCard());
    // Reinserting starts a new session, so the application has to be selected again before VERIFY.
    driver.sendRaw(FakeDriver::frame(hex("00A4040008A00000017295000100")));
    pump();
    driver.receive();
    driver.sendRaw(FakeDriver::frame(hex("0020001008999999FFFFFFFFFF")));
    pump();
    EXPECT_EQ(driver.receive(), "63C1");  // the same card, one try fewer
}

TEST_F(SlotWithDriver, MessagesCommandListsTheTacMessages) {
    driver.sendRaw(FakeDriver::frame(hex("00A4040008A00000017295000100")));
    pump();
    driver.receive();
    driver.sendRaw(FakeDriver::frame(hex("00E2108004" "31323334" "00")));
    pump();
    driver.receive();
    driver.sendRaw(FakeDriver::frame(hex("00E2108002" "4142" "00")));
    pump();
    driver.receive();
    // Lists the data fields alone, without command header or Le, in the order they arrived.
    EXPECT_EQ(runControlCommand(slot, "messages").reply, "ok 31323334 4142");
}

TEST(SlotDriverGone, CardStaysInAndConnectsToTheNextDriver) {
    // Held by pointer so the test can destroy it midway; the port is kept so that a second driver
    // can listen on the same one.
    auto driver = std::make_unique<FakeDriver>();
    const std::uint16_t port = driver->port();
    CardSlot slot(port, smallProfile(), true, [](const std::string&) {}, [](const std::string&) {});
    ASSERT_TRUE(driver->acceptCard());
    driver.reset();  // pcscd went away
    pollfd p{slot.linkFd(), POLLIN, 0};
    // A closed connection also counts as readable, which is how serviceLink gets to notice the end
    // and return false.
    ASSERT_EQ(::poll(&p, 1, 1000), 1);
    EXPECT_FALSE(slot.serviceLink());
    EXPECT_TRUE(slot.present());
    EXPECT_FALSE(slot.connected());

    FakeDriver restarted(port);
    slot.keepConnected(std::chrono::milliseconds(0));
    EXPECT_TRUE(slot.connected());
    EXPECT_TRUE(restarted.acceptCard());
}

TEST(ControlCommands, AnswerEachCommand) {
    // Nothing listens on port 1 of 127.0.0.1: the card stays unconnected.
    CardSlot slot(1, smallProfile(), true, [](const std::string&) {}, [](const std::string&) {});
    const std::string otherProfile = test::profilePath("other.card");
    struct Step {
        std::string command;
        std::string reply;
    };
    // The steps share one slot, so their order matters: each reply depends on the state left
    // before it. A failed insert leaves the reader empty, pulling twice is no error, and blanks
    // around a command are ignored.
    const Step steps[] = {
        {"state", "ok present"},
        {"insert", "error a card is already in the reader; pull it first"},
        {"  pull  ", "ok"},
        {"state", "ok absent"},
        {"pull", "ok"},
        {"insert /nonexistent.card", "error cannot open /nonexistent.card"},
        {"state", "ok absent"},
        {"insert " + otherProfile, "ok"},
        {"state", "ok present"},
        {"messages", "ok"},
        {"messages now", "error messages takes no argument"},
        {"eject", "error unknown command: eject"},
        {"", "error unknown command: "},
    };
    for (const Step& step : steps) {
        const ControlOutcome outcome = runControlCommand(slot, step.command);
        EXPECT_EQ(outcome.reply, step.reply) << step.command;
        EXPECT_FALSE(outcome.quit) << step.command;
    }
    // Not the 05012345 of smallProfile: insert with a path put in a different card.
    EXPECT_EQ(slot.card().profile().issueNumber, fromText("08100077"));
    const ControlOutcome quit = runControlCommand(slot, "quit");
    EXPECT_EQ(quit.reply, "ok");
    EXPECT_TRUE(quit.quit);
}

}  // namespace
}  // namespace cardsim
