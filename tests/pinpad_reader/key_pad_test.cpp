// The emulated pad's keys and the commands of its key socket.
#include <gtest/gtest.h>

#include <thread>

#include "pinpad_reader/key_commands.h"
#include "pinpad_reader/key_pad.h"

namespace pinpad {
namespace {

using namespace std::chrono_literals;

// Drives a KeyPad through the text lines of runKeyCommand and checks the entries that await()
// hands back. Digits gather until ok, cancel or timeout closes an entry, and each await() takes
// the oldest closed one, so keys may be typed before a prompt is up. One case waits out a real
// limit of one second; another runs await() on a second thread so that the state command can look
// at a pad that is blocked.
TEST(KeyPad, KeysTypedAheadMakeTheNextEntries) {
    KeyPad keys;
    for (const char* line : {"type 1234", "type 56", "ok", "type 99", "cancel", "timeout"}) {
        EXPECT_EQ(runKeyCommand(keys, line), "ok") << line;
    }
    const Entry first = keys.await(Prompt::CurrentPin, 1s);
    EXPECT_EQ(first.digits, "123456");
    EXPECT_EQ(first.end, EntryEnd::Ok);
    EXPECT_EQ(keys.await(Prompt::CurrentPin, 1s).end, EntryEnd::Cancel);
    EXPECT_EQ(keys.await(Prompt::CurrentPin, 1s).end, EntryEnd::Timeout);
    EXPECT_EQ(runKeyCommand(keys, "entries"), "ok 3");
}

TEST(KeyPad, NoKeyWithinTheLimitIsATimeOut) {
    KeyPad keys;
    runKeyCommand(keys, "type 12");
    // Drops the digits typed so far without closing an entry, so the await() below still finds
    // nothing to take.
    runKeyCommand(keys, "clear");
    const auto start = std::chrono::steady_clock::now();
    const Entry entry = keys.await(Prompt::NewPin, 1s);
    EXPECT_EQ(entry.end, EntryEnd::Timeout);
    EXPECT_EQ(entry.digits, "") << "cleared keys are gone";
    EXPECT_GE(std::chrono::steady_clock::now() - start, 1s);
}

TEST(KeyPad, StateShowsTheEntryItWaitsFor) {
    KeyPad keys;
    EXPECT_EQ(runKeyCommand(keys, "state"), "ok idle");
    std::thread pad([&keys] { keys.await(Prompt::ConfirmNewPin, 10s); });
    while (runKeyCommand(keys, "state") == "ok idle") std::this_thread::sleep_for(5ms);
    EXPECT_EQ(runKeyCommand(keys, "state"), "ok waiting confirm-pin");
    // Ends the wait at once; the limit of 10 s only keeps a failed case from hanging in join().
    runKeyCommand(keys, "ok");
    pad.join();
    EXPECT_EQ(runKeyCommand(keys, "state"), "ok idle");
}

TEST(KeyPad, CommandsItDoesNotKnow) {
    KeyPad keys;
    for (const char* line : {"type", "type 12a", "type ", "press 1", ""}) {
        EXPECT_TRUE(runKeyCommand(keys, line).starts_with("error ")) << line;
    }
    // A refused line must not count as an entry, not even "type 12a", which starts with good
    // digits.
    EXPECT_EQ(runKeyCommand(keys, "entries"), "ok 0");
}

}  // namespace
}  // namespace pinpad
