// The plug-in built over pcsc-lite loads in the browser stand-in and answers
// its page; no PC/SC service is needed for that.
#include <gtest/gtest.h>

#include <string>

#include "browser/browser.h"
#include "webatm/settings.h"

namespace webatm {
namespace {

using host::Value;

TEST(RealLibrary, LoadsAndServesAPage) {
    std::string error;
    auto browser = host::Browser::load(WEBATM_PLUGIN_PATH, &error);
    ASSERT_TRUE(browser) << error;
    auto bank = browser->openPage("https://" + std::string(settings::kAllowURL) + "/atm/");
    ASSERT_TRUE(bank);
    EXPECT_EQ(bank->get("TransferTxnID"), Value("2523"));
    EXPECT_TRUE(bank->set("money", Value("12300")));
    EXPECT_EQ(bank->get("money"), Value("00000000012300"));
    auto foreign = browser->openPage("https://other.example/atm/");
    ASSERT_TRUE(foreign);
    EXPECT_EQ(foreign->call("ConnectCard"), 1016);
    EXPECT_EQ(bank->get("SupportURL"), Value("-1"));
}

}  // namespace
}  // namespace webatm
