// The reader's PIN pad through the real pcscd: the emulated PIN-pad reader
// is a reader driver pcscd loaded, the emulated card is in it, and the
// person's keys reach it through its key socket. Each case starts from a
// fresh card and no keys typed ahead.
#include <gtest/gtest.h>
#include <reader.h>
#include <winscard.h>

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "card/card_state.h"
#include "card/operations.h"
#include "card/pin_pad.h"
#include "card/result_codes.h"
#include "cardsim/control_client.h"
#include "tests/e2e/harness/virtual_reader.h"

namespace webatm::test {
namespace {

using namespace std::chrono_literals;

std::string env(const char* name) {
    const char* value = std::getenv(name);
    return value ? value : "";
}

const e2e::VirtualReader& padReader() {
    static const e2e::VirtualReader reader{env("WEBATM_PINPAD_READER"), env("WEBATM_PINPAD_CONTROL")};
    return reader;
}

// The person at the reader: waits until the pad asks for an entry, as a
// person waits for its prompt, then presses the keys.
class Person {
public:
    Person() : keys_(env("WEBATM_PINPAD_KEYS")) {}
    ~Person() {
        for (std::thread& hand : hands_) hand.join();
    }

    std::string say(const std::string& command) const { return keys_.request(command).value_or("unreachable"); }

    // At the pad's next prompt: the digits, then the key that ends the entry.
    void enters(const std::string& digits, const std::string& endKey = "ok") {
        hands_.emplace_back([this, digits, endKey, turn = turns_++] {
            const auto deadline = std::chrono::steady_clock::now() + 10s;
            while (say("entries") != "ok " + std::to_string(startEntries_ + turn) ||
                   !say("state").starts_with("ok waiting")) {
                if (std::chrono::steady_clock::now() > deadline) return;
                std::this_thread::sleep_for(10ms);
            }
            if (!digits.empty()) say("type " + digits);
            say(endKey);
        });
    }

    void start() { startEntries_ = std::stoi(say("entries").substr(3)); }

private:
    cardsim::ControlClient keys_;
    std::vector<std::thread> hands_;
    unsigned turns_ = 0;
    int startEntries_ = 0;
};

class PadThroughPcscd : public ::testing::Test {
protected:
    void SetUp() override {
        std::string error;
        ASSERT_TRUE(e2e::putFreshCard(padReader(), e2e::profilePath("default.card"), &error)) << error;
        ASSERT_EQ(person_.say("clear"), "ok");
        person_.start();
        resetCardState();
        ASSERT_EQ(run(card_ConnectReader), 0);
        g_card.baReaderName = padReader().name.c_str();
        ASSERT_EQ(run(card_ConnectCard), 0);
    }
    void TearDown() override {
        int64_t ignored = 0;
        card_DisConnectCard(&ignored);
        card_DisConnectReader(&ignored);
    }

    static int64_t run(void (*operation)(int64_t*)) {
        int64_t result = 0;
        operation(&result);
        return result;
    }

    // What the page learns from an entry: the method's result and uiSW12.
    static std::pair<int64_t, int32_t> asMethod(const SecurePinOutcome& outcome) {
        int64_t result = 0;
        settleMethodOutcome(outcome, &result);
        return {result, g_card.uiSW12};
    }

    Person person_;
};

TEST_F(PadThroughPcscd, FeatureListIsReadThroughSCardControl) {
    unsigned char list[64];
    DWORD length = 0;
    ASSERT_EQ(SCardControl(g_card.hCard, CM_IOCTL_GET_FEATURE_REQUEST, nullptr, 0, list, sizeof list, &length),
              SCARD_S_SUCCESS);
    std::vector<unsigned char> tags;
    for (DWORD at = 0; at + 2 <= length; at += 2 + list[at + 1]) tags.push_back(list[at]);
    EXPECT_EQ(tags, (std::vector<unsigned char>{FEATURE_VERIFY_PIN_DIRECT, FEATURE_MODIFY_PIN_DIRECT}));
    EXPECT_TRUE(readerHasPinPad());
    EXPECT_TRUE(readerChangesPinOnPad());
}

TEST_F(PadThroughPcscd, VirtualReaderHasNoPad) {
    int64_t ignored = 0;
    card_DisConnectCard(&ignored);
    g_card.baReaderName = "Virtual PCD 00 00";
    ASSERT_EQ(run(card_ConnectCard), 0);
    // Its driver has no feature list; the card layer takes that as its answer.
    unsigned char list[64];
    DWORD length = 0;
    EXPECT_EQ(SCardControl(g_card.hCard, CM_IOCTL_GET_FEATURE_REQUEST, nullptr, 0, list, sizeof list, &length),
              SCARD_E_UNSUPPORTED_FEATURE);
    EXPECT_FALSE(readerHasPinPad());
    EXPECT_FALSE(readerChangesPinOnPad());
}

TEST_F(PadThroughPcscd, VerifyOnThePad) {
    struct Case {
        const char* digits;
        const char* endKey;
        int64_t result;
        int32_t sw12;
    };
    const Case cases[] = {
        {"999999", "ok", 0, 0x63C2},
        {"999999", "ok", 0, 0x63C1},
        {"123456", "ok", 0, 0x9000},
        {"12", "cancel", kResultPluginError, kErrPinEntryCancelled},
        {"", "timeout", kResultPluginError, kErrPinEntryTimedOut},
        {"123", "ok", kResultPluginError, kErrPinPadFailed},  // shorter than the card takes
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.digits) + " " + c.endKey);
        person_.enters(c.digits, c.endKey);
        EXPECT_EQ(asMethod(verifyPinOnPad(0x10)), std::make_pair(c.result, c.sw12));
    }
}

TEST_F(PadThroughPcscd, ChangeOnThePadChangesTheCardsPin) {
    person_.enters("123456");
    person_.enters("24681357");
    person_.enters("24681357");
    EXPECT_EQ(asMethod(changePinOnPad()), std::make_pair(int64_t{0}, int32_t{0x9000}));

    person_.enters("123456");
    EXPECT_EQ(asMethod(verifyPinOnPad(0x10)), std::make_pair(int64_t{0}, int32_t{0x63C2})) << "the old PIN is gone";
    person_.enters("24681357");
    EXPECT_EQ(asMethod(verifyPinOnPad(0x10)), std::make_pair(int64_t{0}, int32_t{0x9000}));
    // The page's own PIN block of the new PIN, straight to the card.
    g_card.baBuf = "24681357FFFFFFFF";
    g_card.bPq = 0x10;
    EXPECT_EQ(run(card_VerifyPIN), 0);
    EXPECT_EQ(g_card.uiSW12, 0x9000);
}

TEST_F(PadThroughPcscd, ChangeWithNewPinsThatDifferWritesNothing) {
    person_.enters("123456");
    person_.enters("24681357");
    person_.enters("24681350");
    EXPECT_EQ(asMethod(changePinOnPad()), std::make_pair(kResultPluginError, int32_t{kErrNewPinsDiffer}));
    person_.enters("123456");
    EXPECT_EQ(asMethod(verifyPinOnPad(0x10)), std::make_pair(int64_t{0}, int32_t{0x9000}));
}

// The scripted person of the demo and the browser tests: each prompt its
// next entry, the last one again for later prompts.
TEST_F(PadThroughPcscd, ScriptedPersonTypesAtEachPrompt) {
    const std::string keys = env("WEBATM_PINPAD_KEYS");
    const char* argv[] = {WEBATM_PAD_PERSON, WEBATM_CARDSIM_CTL, keys.c_str(), "999999", "/cancel", "123456", nullptr};
    pid_t person = 0;
    ASSERT_EQ(posix_spawn(&person, argv[0], nullptr, nullptr, const_cast<char* const*>(argv), environ), 0);
    const std::pair<int64_t, int32_t> expected[] = {
        {0, 0x63C2}, {kResultPluginError, kErrPinEntryCancelled}, {0, 0x9000}, {0, 0x9000}};
    for (const auto& outcome : expected) EXPECT_EQ(asMethod(verifyPinOnPad(0x10)), outcome);
    kill(person, SIGTERM);
    waitpid(person, nullptr, 0);
}

}  // namespace
}  // namespace webatm::test
