// The card pulled in the middle of the account listing, through the browser
// stand-in, the plug-in, pcsc-lite and the real pcscd: the emulated card
// leaves at the listing's fifth exchange (READ RECORD 4, account1). The page
// gets the PC/SC failure, the fields read before it hold the card's values
// and the later ones keep what they held.
#include <winscard.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "cardsim/control_client.h"
#include "browser/browser.h"
#include "tests/e2e/harness/virtual_reader.h"
#include "webatm/settings.h"

namespace webatm::test {
namespace {

using host::Value;

TEST(PulledDuringTheAccountListing, FailsWithThePcscErrorAndKeepsWhatWasRead) {
    std::string error;
    ASSERT_TRUE(e2e::putFreshCard(e2e::cardReader(), e2e::profilePath("default.card"), &error)) << error;
    std::unique_ptr<host::Browser> browser = host::Browser::load(WEBATM_PLUGIN_PATH, &error);
    ASSERT_TRUE(browser) << error;
    std::unique_ptr<host::Page> page =
        browser->openPage(std::string("https://") + settings::kAllowURL + "/atm/accounts.html");
    ASSERT_TRUE(page && page->object());
    const auto text = [&](const std::string& property) {
        return page->get(property.c_str()).value_or(Value()).asString();
    };

    ASSERT_EQ(page->call("ConnectReader"), 0);
    ASSERT_EQ(page->call("ListReaders"), 0);
    ASSERT_TRUE(page->set("baReaderName", Value(e2e::cardReader().name.c_str())));
    ASSERT_EQ(page->call("ConnectCard"), 0);
    for (const char* field : {"issueNo", "Remark"}) ASSERT_TRUE(page->set(field, Value("before")));
    for (int i = 0; i < 8; ++i) {
        const std::string name = "account" + std::to_string(i);
        ASSERT_TRUE(page->set(name.c_str(), Value(("before-" + std::to_string(i)).c_str())));
    }

    // SELECT 1001, then READ RECORD 1, 2, 3 and 4: the card leaves at the last.
    const cardsim::ControlClient control(e2e::cardReader().controlSocket);
    ASSERT_TRUE(control.pullAfter(5)) << control.lastError();
    EXPECT_EQ(page->call("FiscListAccounts"), static_cast<int32_t>(SCARD_E_NOT_TRANSACTED));

    EXPECT_EQ(text("issueNo"), "05012345");
    EXPECT_EQ(text("Remark"), "44454D4F20434152442052454D41524B2020202020202020202020202020");
    EXPECT_EQ(text("account0"), "0000123456789012");
    for (int i = 1; i < 8; ++i) {
        EXPECT_EQ(text("account" + std::to_string(i)), "before-" + std::to_string(i)) << "account" << i;
    }
    EXPECT_EQ(control.present(), false);
    const std::optional<std::vector<cardsim::Bytes>> headers = control.commandHeaders();
    ASSERT_TRUE(headers) << control.lastError();
    ASSERT_FALSE(headers->empty());
    EXPECT_EQ(headers->back(), (cardsim::Bytes{0x00, 0xB2, 0x04, 0x04})) << "pulled at READ RECORD 4";

    // The page ends its session, so that pcscd lets the next test's card in.
    page->set("iDisConnectType", Value(0));
    page->call("DisConnectCard");
    page->call("DisConnectReader");
    EXPECT_TRUE(e2e::insertCard(e2e::cardReader(), &error)) << error;
}

}  // namespace
}  // namespace webatm::test
