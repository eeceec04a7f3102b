// Nothing changes under a running method. A transfer's windows run nested
// event loops, and a page timer can fire inside them; here a timer of the
// headless toolkit stands in for it and fires during the countdown, before
// the transfer's message is built. Every write and call it makes through the
// service core is refused without effect; its reads go on; the card signs
// the page's values from before the method began.
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>

#include "card/card_state.h"
#include "service/method_call.h"
#include "service/property_access.h"
#include "tests/transactions/transaction_fixture.h"
#include "ui/toolkit.h"

namespace webatm::testing {
namespace {

// What a page got back from each of its attempts.
struct PageAttempts {
    bool fired = false;
    bool moneyWritten = false;
    bool accountWritten = false;
    bool pinWritten = false;
    CallOutcome listing = CallOutcome::Ran;
    CallOutcome refusedConnect = CallOutcome::Ran;  // a page of another site
    std::optional<std::string> moneyRead;
    std::optional<std::string> supportUrlRead;
};

bool writeText(const char* name, const std::string& value) {
    const Property* property = usablePropertyNamed(name, true, PropertyAccess::Write);
    if (!property) return false;
    property->putText(value);
    return true;
}

std::optional<std::string> readText(const char* name, bool pageAllowed) {
    const Property* property = usablePropertyNamed(name, pageAllowed, PropertyAccess::Read);
    if (!property) return std::nullopt;
    return std::string(property->getText());
}

void interfere(PageAttempts& seen) {
    seen.fired = true;
    seen.moneyWritten = writeText("money", "99999999999900");
    seen.accountWritten = writeText("ImprtAccnt", "6666555544443333");
    seen.pinWritten = writeText("Pin", "654321");
    seen.listing = callMethodNamed("FiscListAccounts", true).outcome;
    seen.refusedConnect = callMethodNamed("ConnectCard", false).outcome;
    seen.moneyRead = readText("money", true);
    seen.supportUrlRead = readText("SupportURL", false);
}

TEST_F(TransactionTest, PageTimerInsideTheCountdownChangesNothingTheCardSigns) {
    personPullsAndReinserts();
    personConfirms();
    // The countdown ticks every second and the person pulls the card before
    // tick 3: the page's timer fires between ticks 2 and 3.
    PageAttempts seen;
    std::unique_ptr<ui::Timer> pageTimer = ui::toolkit().scheduleRepeatingTimer(2.5, [&] {
        pageTimer->invalidate();
        interfere(seen);
    });
    const MethodCall transfer = callMethodNamed("FiscCardTransfer", true);
    pageTimer.reset();

    ASSERT_TRUE(seen.fired) << "the page timer did not fire inside the method";
    EXPECT_FALSE(seen.moneyWritten);
    EXPECT_FALSE(seen.accountWritten);
    EXPECT_FALSE(seen.pinWritten);
    EXPECT_EQ(seen.listing, CallOutcome::Busy);
    EXPECT_EQ(seen.refusedConnect, CallOutcome::Busy);
    EXPECT_EQ(seen.moneyRead, "00000001234500");
    EXPECT_EQ(seen.supportUrlRead, "0") << "a refused call changed the site outcome";

    ASSERT_EQ(transfer.outcome, CallOutcome::Ran);
    EXPECT_EQ(transfer.result, 0) << pcscdouble::trace();
    EXPECT_EQ(lastMessageOnCard(),
              "2523" "00000001234500" "FD000001" "CHK00001" "20261218093000" "9999888877776666"
              "0000123456789012");
    EXPECT_EQ(g_card.Pin.view().substr(0, 6), kRightPin);

    // Once the method has ended, the page may write and call again.
    EXPECT_TRUE(writeText("money", "500"));
    EXPECT_EQ(callMethodNamed("FiscListAccounts", true).outcome, CallOutcome::Ran);
}

}  // namespace
}  // namespace webatm::testing
