// The pull-and-reinsert check with a real pcscd: the headless person's hand
// works the emulated card through its control socket, and the countdown
// window learns of the removal and the insertion from pcscd.
#include <gtest/gtest.h>
#include <winscard.h>

#include <cstdio>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>

#include "card/card_state.h"
#include "card/operations.h"
#include "card/properties.h"
#include "card/pull_plug.h"
#include "e2e/harness_config.h"
#include "tests/e2e/harness/virtual_reader.h"
#include "ui/headless/person.h"
#include "ui/toolkit.h"

namespace webatm {
namespace {

using ui::headless::CardMove;
using ui::headless::CardStep;
using ui::headless::person;

// It must equal the pin line of default.card: the card-swap test writes a card whose PIN no longer
// matches this one.
constexpr const char* kPin = "123456";

// The default card with another PIN: the same card after its PIN changed.
std::string defaultCardWithNewPin() {
    std::ifstream in(e2e::profilePath("default.card"));
    std::stringstream text;
    text << in.rdbuf();
    const std::string path = ::testing::TempDir() + "default-new-pin.card";
    // The pattern has to match the profile's text exactly, spaces included; without a match the
    // copy would keep the old PIN. The unnamed stream closes at the end of this statement, so the
    // file is complete before its path is used.
    std::ofstream(path) << std::regex_replace(text.str(), std::regex("pin = 123456"), "pin = 999999");
    return path;
}

class PullPlugE2eTest : public ::testing::Test {
protected:
    // A fresh card goes in before the connection because other tests leave the reader empty or
    // holding another card. A failed ASSERT here skips the test body, but TearDown still runs.
    void SetUp() override {
        ASSERT_EQ(ui::selectBackend(ui::Backend::Headless), ui::Backend::Headless);
        std::string error;
        ASSERT_TRUE(e2e::putFreshCard(e2e::cardReader(), e2e::profilePath("default.card"), &error)) << error;
        resetCardState();
        person().reset();
        person().setCardHand(std::make_shared<ui::headless::SocketCardHand>(e2e::cardReader().controlSocket));
        int64_t result = 0;
        card_ConnectReader(&result);
        ASSERT_EQ(result, 0);
        card_put_baReaderName(e2e::cardReader().name);
        card_ConnectCard(&result);
        ASSERT_EQ(result, 0);
        card_put_Pin(kPin);
    }
    void TearDown() override {
        int64_t result = 0;
        card_DisConnectCard(&result);
        card_DisConnectReader(&result);
        person().reset();
        resetCardState();
    }
    // The size check comes first so that a missing alert ends this helper instead of indexing an
    // empty list.
    static void alertShown(const std::string& body) {
        ASSERT_EQ(person().alerts().size(), 1u);
        EXPECT_EQ(person().alerts()[0].header, "訊息");
        EXPECT_EQ(person().alerts()[0].body, body);
    }
};

TEST_F(PullPlugE2eTest, SameCardBackPasses) {
    // The card leaves at 2 and returns at 4, so the countdown sees a removal followed by an
    // insertion.
    person().addCountdownScript({{2, CardMove::Pull, {}}, {4, CardMove::Insert, {}}});
    EXPECT_EQ(detectPullPlug(), 2000);
    EXPECT_TRUE(person().alerts().empty());
    // The card is connected again on the new context and answers.
    int64_t result = 0;
    card_GetCardStatus(&result);
    EXPECT_EQ(result, 0);
    // A bit test, since PC/SC can set other state flags beside this one.
    EXPECT_TRUE(g_card.ulState & SCARD_STATE_PRESENT);
}

TEST_F(PullPlugE2eTest, AnotherCardIsRefused) {
    person().addCountdownScript({{2, CardMove::Pull, {}}, {4, CardMove::InsertOther, e2e::profilePath("other.card")}});
    EXPECT_EQ(detectPullPlug(), 2010);
    alertShown("與第一次插入之晶片卡不一致\r\n訊息代號：2010");
}

TEST_F(PullPlugE2eTest, SameCardWithAnotherPinIsRefused) {
    // Only the pin line differs, so the identity comparison passes and the check reaches the PIN:
    // 123456 from the page against 999999 on the card gives 2011, not 2010.
    person().addCountdownScript({{2, CardMove::Pull, {}}, {4, CardMove::InsertOther, defaultCardWithNewPin()}});
    EXPECT_EQ(detectPullPlug(), 2011);
    alertShown("與原插入之晶片卡密碼不一致\r\n訊息代號：2011");
}

TEST_F(PullPlugE2eTest, CardNeverPulledTimesOut) {
    // No countdown script is added, so the person leaves the card alone until time runs out.
    EXPECT_EQ(detectPullPlug(), 2002);
    alertShown("時間內未拔插晶片卡\r\n訊息代號：2002");
}

TEST_F(PullPlugE2eTest, PulledAndLeftOutTimesOut) {
    // A removal alone does not satisfy the check; it ends with the same 2002 as no movement.
    person().addCountdownScript({{2, CardMove::Pull, {}}});
    EXPECT_EQ(detectPullPlug(), 2002);
    alertShown("時間內未拔插晶片卡\r\n訊息代號：2002");
}

}  // namespace
}  // namespace webatm
