// The real PC/SC service failing under the plug-in: pcscd ends while the
// countdown window of a purchase waits for the card to be pulled (the
// reader vanishes: 2001), and every card operation runs with no service.
// Each case starts pcscd again afterwards, so the harness's later tests
// find it as they expect.
#include <gtest/gtest.h>

#include <winscard.h>

#include <memory>
#include <string>

#include "card/card_state.h"
#include "card/operations.h"
#include "card/properties.h"
#include "card/result_codes.h"
#include "tests/e2e/harness/virtual_reader.h"
#include "tests/fault_injection/operation_table.h"
#include "tests/fault_injection/pcscd_service.h"
#include "ui/headless/person.h"
#include "ui/toolkit.h"

namespace webatm::testing {
namespace {

using ui::headless::CardMove;
using ui::headless::person;

// The hand that, asked to pull the card, ends pcscd instead.
class StopsThePcscService : public ui::headless::CardHand {
public:
    explicit StopsThePcscService(PcscdService& service) : service_(service) {}
    void pull() override {
        std::string error;
        stopped_ = service_.stop(&error);
        EXPECT_TRUE(stopped_) << error;
    }
    void insert() override {}
    void insertOther(const std::string&) override {}
    bool stopped() const { return stopped_; }

private:
    PcscdService& service_;
    bool stopped_ = false;
};

class PcscdFaults : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(ui::selectBackend(ui::Backend::Headless), ui::Backend::Headless);
        std::string error;
        ASSERT_TRUE(service_.running()) << "the harness's pcscd is not running";
        ASSERT_TRUE(e2e::putFreshCard(e2e::cardReader(), e2e::profilePath("default.card"), &error)) << error;
        resetCardState();
        person().reset();
        hand_ = std::make_shared<StopsThePcscService>(service_);
        person().setCardHand(hand_);
        ASSERT_EQ(run(card_ConnectReader), 0);
        card_put_baReaderName(e2e::cardReader().name);
        ASSERT_EQ(run(card_ConnectCard), 0);
        card_put_Pin("123456");
        findProperty("curAccntIndex")->putInteger(1);
        for (const auto& [name, value] : {std::pair{"money", "1234500"}, {"DateTime", "20261218093000"},
                                          {"MerchantID", "MERCHANT0001"}, {"OptionData1", "PAGE-DATA"}}) {
            findProperty(name)->putText(value);
        }
    }
    void TearDown() override {
        person().reset();
        resetCardState();
        if (!service_.running()) {
            std::string error;
            EXPECT_TRUE(service_.start(&error)) << error;
        }
    }
    static int64_t run(void (*operation)(int64_t*)) {
        int64_t result = 0;
        operation(&result);
        return result;
    }

    PcscdService service_{WEBATM_E2E_DIR};
    std::shared_ptr<StopsThePcscService> hand_;
};

TEST_F(PcscdFaults, ServiceEndingWhileTheCountdownWaitsIs2001) {
    person().addCountdownScript({{2, CardMove::Pull, {}}});
    EXPECT_EQ(run(card_FiscCardExpense), kResultPluginError);
    ASSERT_TRUE(hand_->stopped());
    EXPECT_EQ(g_card.uiSW12, kPullPlugWatchFailed);
    ASSERT_EQ(person().alerts().size(), 1u);
    EXPECT_EQ(person().alerts()[0].body, "晶片卡偵測程序異常\r\n訊息代號：2001");
    EXPECT_EQ(ui::headless::activeTimerCount(), 0);
}

// With no service every operation that needs PC/SC reports a PC/SC error
// (GenRandomNumber its own 1), and none crashes. CheckCardInsert reports no
// PC/SC failure at all: it answers from the reader state it last saw.
TEST_F(PcscdFaults, EveryOperationWithoutTheServiceFails) {
    std::string error;
    ASSERT_TRUE(service_.stop(&error)) << error;
    for (const NamedOperation& operation : kOperations) {
        SCOPED_TRACE(operation.name);
        const std::string name = operation.name;
        const int64_t result = run(operation.run);
        if (name == "CheckCardInsert") {
            EXPECT_TRUE(result == 0 || result == kResultNoCardOrExchangeFailed) << result;
        } else if (name == "GenRandomNumber") {
            EXPECT_EQ(result, kResultNoCardOrExchangeFailed);
        } else if (name == "AuthenServer") {
            EXPECT_EQ(result, kResultPluginError);  // no card answer to check against
        } else {
            EXPECT_LT(result, 0) << result;
        }
    }
}

}  // namespace
}  // namespace webatm::testing
