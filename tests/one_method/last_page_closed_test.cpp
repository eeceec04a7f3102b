// The last page closed while its transfer waits in the countdown window: the
// browser destroys the last plug-in instance inside the method's nested
// loop, which ends the PIN's session. The PIN must not change under the
// running method (the card is asked for it again once it is back in the
// reader), and it must not outlive the method either: it is wiped as soon as
// the transfer returns. The plug-in runs in the browser stand-in with the
// headless toolkit, over the PC/SC test double; the double's hook on the
// countdown's reader queries moves the card and closes the page.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "browser/browser.h"
#include "cardsim/card.h"
#include "cardsim/profile.h"
#include "tests/pcsc_double/cardsim_card.h"
#include "tests/pcsc_double/pcsc_double.h"
#include "webatm/settings.h"

namespace webatm {
namespace {

using host::Value;

constexpr const char* kReader = "Closing Reader 0";
constexpr const char* kPinBlock = "123456FFFFFFFFFF";  // the default card's PIN

std::string allowedPage() { return "https://" + std::string(settings::kAllowURL) + "/atm/index.html"; }

class LastPageClosed : public ::testing::Test {
protected:
    void SetUp() override {
        // Read by the plug-in's toolkit when it first opens a window.
        setenv("WEBATM_TOOLKIT", "headless", 1);
        setenv("WEBATM_PERSON", "confirm=confirm", 1);
        pcscdouble::reset();
        std::string error;
        auto profile = cardsim::loadProfile(std::string(WEBATM_CARDSIM_PROFILES) + "/default.card", &error);
        ASSERT_TRUE(profile) << error;
        card_ = std::make_shared<cardsim::Card>(*profile);
        pcscdouble::addReader(kReader);
        pcscdouble::insertCard(kReader, pcscdouble::fromCardsim(card_));
        browser_ = host::Browser::load(WEBATM_PLUGIN_PATH, &error);
        ASSERT_TRUE(browser_) << error;
        page_ = browser_->openPage(allowedPage());
        ASSERT_TRUE(page_);
    }
    void TearDown() override {
        page_.reset();
        browser_.reset();
        pcscdouble::reset();
    }

    void prepareTransfer() {
        ASSERT_EQ(page_->call("ConnectReader"), 0);
        ASSERT_TRUE(page_->set("baReaderName", Value(kReader)));
        ASSERT_EQ(page_->call("ConnectCard"), 0);
        const std::pair<const char*, const char*> inputs[] = {
            {"Pin", "123456"},         {"baBuf", kPinBlock},        {"money", "1234500"},
            {"FdId", "FD000001"},      {"FdChkCode", "CHK00001"},   {"DateTime", "20261218093000"},
            {"ImprtAccnt", "9999888877776666"}, {"AcceptNo", "8120001"}};
        for (const auto& [name, value] : inputs) ASSERT_TRUE(page_->set(name, Value(value))) << name;
        ASSERT_TRUE(page_->set("curAccntIndex", Value(1)));
    }

    static std::string text(const host::Page& page, const char* property) {
        return page.get(property).value_or(Value("<unreadable>")).asString();
    }

    std::shared_ptr<cardsim::Card> card_;
    std::unique_ptr<host::Browser> browser_;
    std::unique_ptr<host::Page> page_;
};

TEST_F(LastPageClosed, DuringTheCountdownTheTransferKeepsItsPinAndThePinGoesWhenItReturns) {
    prepareTransfer();
    if (HasFatalFailure()) return;
    // The countdown window asks for the reader's state once as it opens and
    // then on every tick: the card goes out on tick 0, and on tick 1, inside
    // the window's modal run, the page is closed and the card comes back.
    int queries = 0;
    bool closedDuringTheMethod = false;
    pcscdouble::setBeforeCall([&](std::string_view function, int) {
        if (function != "SCardGetStatusChange") return;
        ++queries;
        if (queries == 2) pcscdouble::removeCard(kReader);
        if (queries == 3) {
            page_->close();  // the last instance: NPP_Destroy
            closedDuringTheMethod = true;
            pcscdouble::insertCard(kReader, pcscdouble::fromCardsim(card_));
        }
    });
    const std::optional<int32_t> result = page_->call("FiscCardTransfer");
    pcscdouble::setBeforeCall(nullptr);

    ASSERT_TRUE(closedDuringTheMethod) << "the countdown did not query the reader three times";
    EXPECT_EQ(page_->destroyResult(), NPERR_NO_ERROR);
    // The card accepted the PIN again after the reinsertion and signed.
    EXPECT_EQ(result, 0) << pcscdouble::trace();
    ASSERT_FALSE(card_->tacMessages().empty()) << "the card signed nothing";
    const auto& signedMessage = card_->tacMessages().back();
    EXPECT_EQ(std::string(signedMessage.begin(), signedMessage.end()),
              std::string("2523") + "00000001234500" + "FD000001" + "CHK00001" + "20261218093000" +
                  "9999888877776666" + "0000123456789012");

    // Wiped once the transfer returned, before any later page opened.
    auto later = browser_->openPage(allowedPage());
    ASSERT_TRUE(later);
    EXPECT_EQ(text(*later, "Pin"), "");
    EXPECT_EQ(text(*later, "baBuf"), "");
}

}  // namespace
}  // namespace webatm
