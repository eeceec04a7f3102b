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
#include <optional>
#include <string>
#include <string_view>

#include "tests/one_method/transfer_page_fixture.h"

namespace webatm {
namespace {

constexpr const char* kPinBlock = "123456FFFFFFFFFF";  // the default card's PIN

class LastPageClosed : public TransferPage {
protected:
    void SetUp() override {
        // Read by the plug-in's toolkit when it first opens a window.
        setenv("WEBATM_TOOLKIT", "headless", 1);
        setenv("WEBATM_PERSON", "confirm=confirm", 1);
        TransferPage::SetUp();
    }

    static std::string text(const host::Page& page, const char* property) {
        return page.get(property).value_or(Value("<unreadable>")).asString();
    }
};

TEST_F(LastPageClosed, DuringTheCountdownTheTransferKeepsItsPinAndThePinGoesWhenItReturns) {
    prepareTransfer();
    if (HasFatalFailure()) return;
    ASSERT_TRUE(page_->set("baBuf", Value(kPinBlock)));  // as the page's own VerifyPIN needs it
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
    EXPECT_EQ(lastSignedMessage(), originalTransferMessage());

    // Wiped once the transfer returned, before any later page opened.
    auto later = browser_->openPage(allowedPage());
    ASSERT_TRUE(later);
    EXPECT_EQ(text(*later, "Pin"), "");
    EXPECT_EQ(text(*later, "baBuf"), "");
}

}  // namespace
}  // namespace webatm
