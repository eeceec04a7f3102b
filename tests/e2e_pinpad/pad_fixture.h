// The emulated PIN-pad reader in a pcscd of the test's own
// (run-with-pinpad.sh): the reader, the person at its keys, and a fixture
// that starts each case from a fresh card connected in it, no keys typed
// ahead.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "card/card_state.h"
#include "card/operations.h"
#include "card/result_codes.h"
#include "card/secure_pin_entry.h"
#include "cardsim/control_client.h"
#include "tests/e2e/harness/virtual_reader.h"

namespace webatm::test {

inline std::string env(const char* name) {
    const char* value = std::getenv(name);
    return value ? value : "";
}

inline const e2e::VirtualReader& padReader() {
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
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
            while (say("entries") != "ok " + std::to_string(startEntries_ + turn) ||
                   !say("state").starts_with("ok waiting")) {
                if (std::chrono::steady_clock::now() > deadline) return;
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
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

// One entry on the pad and what the page learns of it: the method's result
// and uiSW12.
struct PadEntryCase {
    std::string digits;
    std::string endKey;
    int64_t result;
    int32_t sw12;
};

// For a fresh card whose PIN is rightPin: a wrong PIN twice, the right one
// (the counter back to 3), cancel, time-out, a PIN shorter than the card takes.
inline std::vector<PadEntryCase> padEntryCases(const std::string& rightPin) {
    return {
        {"999999", "ok", 0, 0x63C2},
        {"999999", "ok", 0, 0x63C1},
        {rightPin, "ok", 0, 0x9000},
        {"12", "cancel", kResultPluginError, kErrPinEntryCancelled},
        {"", "timeout", kResultPluginError, kErrPinEntryTimedOut},
        {"123", "ok", kResultPluginError, kErrPinPadFailed},
    };
}

class PadThroughPcscd : public ::testing::Test {
protected:
    void SetUp() override {
        std::string error;
        ASSERT_TRUE(e2e::putFreshCard(padReader(), e2e::profilePath(profile()), &error)) << error;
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

    // The card in the pad reader at the start of each case.
    virtual const char* profile() const { return "default.card"; }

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

}  // namespace webatm::test
