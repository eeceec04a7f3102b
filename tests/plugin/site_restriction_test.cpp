// The site restriction as the page sees it: each object answers for the page
// that created its instance, whichever page was created last.
#include "card/properties.h"
#include "plugin_host_fixture.h"

namespace webatm {
namespace {

using SiteRestriction = PluginHost;

// Opens pages at an allowed address and at a foreign one in the same plug-in and checks which of
// them is answered. The pages share one card state, so a value the bank page wrote beforehand
// shows whether a refused call touched it. A refused method returns 1016 and a refused property
// read gives no value. SupportURL stays readable on both pages and tells how the last ConnectCard
// was judged: -1 when refused, 0 when let through.
TEST_F(SiteRestriction, ForeignPageCannotConnectTheCard) {
    auto bank = open(allowedPage());
    ASSERT_TRUE(bank);
    ASSERT_TRUE(bank->set("uiSW12", Value(int32_t{4242})));
    auto foreign = open(kForeignPage);
    ASSERT_TRUE(foreign);
    // Reset once both pages are open, so the check for an empty call list covers the refused
    // ConnectCard alone.
    pcscdouble::reset();

    EXPECT_EQ(foreign->call("ConnectCard"), 1016);
    EXPECT_TRUE(pcscdouble::calls().empty()) << pcscdouble::trace();
    EXPECT_EQ(bank->get("uiSW12"), Value(int32_t{4242}));
    EXPECT_EQ(foreign->get("SupportURL"), Value("-1"));
    EXPECT_EQ(bank->get("SupportURL"), Value("-1"));

    // No reader was chosen first, so the connect may still fail for another reason; only the
    // refusal code is ruled out.
    EXPECT_NE(bank->call("ConnectCard"), 1016);
    EXPECT_EQ(bank->get("SupportURL"), Value("0"));
}

TEST_F(SiteRestriction, ForeignPageRunsNoCardMethod) {
    auto bank = open(allowedPage());
    auto foreign = open(kForeignPage);
    ASSERT_TRUE(bank && foreign);
    ASSERT_TRUE(bank->set("uiSW12", Value(int32_t{4242})));
    ASSERT_TRUE(bank->set("randomNumber", Value("kept")));
    pcscdouble::reset();
    // The bank page wrote uiSW12 and randomNumber before this loop, so a method that got past the
    // check and stored a result would show in them.
    for (const std::string& name : kCardMethods) {
        EXPECT_EQ(foreign->call(name), 1016) << name;
    }
    EXPECT_TRUE(pcscdouble::calls().empty()) << pcscdouble::trace();
    EXPECT_EQ(bank->get("uiSW12"), Value(int32_t{4242}));
    EXPECT_EQ(bank->get("randomNumber"), Value("kept"));
    // Only ConnectCard keeps the outcome; it was among them.
    EXPECT_EQ(bank->get("SupportURL"), Value("-1"));
}

TEST_F(SiteRestriction, RefusalOfOtherMethodsLeavesTheLastConnectOutcome) {
    auto foreign = open(kForeignPage);
    ASSERT_TRUE(foreign);
    EXPECT_EQ(foreign->call("ConnectReader"), 1016);
    EXPECT_EQ(foreign->get("SupportURL"), Value("0"));
}

TEST_F(SiteRestriction, ForeignPageReadsAndWritesNoPropertyButSupportURL) {
    auto bank = open(allowedPage());
    auto foreign = open(kForeignPage);
    ASSERT_TRUE(bank && foreign);
    for (const Property& property : scriptProperties()) {
        std::string name = property.name;
        EXPECT_TRUE(foreign->hasProperty(name)) << name;
        if (name == "SupportURL") continue;
        std::optional<Value> before = bank->get(name);
        EXPECT_EQ(foreign->get(name), std::nullopt) << name;
        // A value of the property's own type is written, so the refusal cannot be put down to a
        // type mismatch.
        Value written = property.type == PropertyType::Integer ? Value(int32_t{2}) : Value("1234");
        EXPECT_FALSE(foreign->set(name, written)) << name;
        EXPECT_EQ(bank->get(name), before) << name;
    }
    EXPECT_EQ(foreign->get("SupportURL"), Value("0"));
    // The setter ignores what is written, so true means only that the write was permitted.
    EXPECT_TRUE(foreign->set("SupportURL", Value("0")));
}

TEST_F(SiteRestriction, BankPageKeepsWorkingAfterAForeignPageOpens) {
    auto bank = open(allowedPage());
    auto foreign = open(kForeignPage);  // now the page created last
    ASSERT_TRUE(bank && foreign);
    EXPECT_TRUE(bank->set("Pin", Value("123456")));
    EXPECT_EQ(bank->get("Pin"), Value("123456FFFFFFFFFF"));
    EXPECT_NE(bank->call("ConnectCard"), 1016);
    EXPECT_EQ(bank->get("SupportURL"), Value("0"));
}

TEST_F(SiteRestriction, ForeignPageStaysRefusedAfterABankPageOpens) {
    auto foreign = open(kForeignPage);
    auto bank = open(allowedPage());  // now the page created last
    ASSERT_TRUE(bank && foreign);
    EXPECT_EQ(foreign->call("ConnectCard"), 1016);
    EXPECT_EQ(foreign->get("Pin"), std::nullopt);
    EXPECT_EQ(foreign->call("VerifyPIN"), 1016);
}

TEST_F(SiteRestriction, PageAddressesAsTheBrowserGivesThem) {
    std::string host = settings::kAllowURL;
    std::string upper = host;
    // Converted to unsigned char first, because toupper is undefined for negative values other
    // than EOF.
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    // The allowed rows vary letter case, the default port and the fragment. The refused ones use a
    // scheme other than https, or carry the allowed host where it is not the host: in the path,
    // the query, the user part before "@", or as the start of a longer name.
    const std::pair<std::string, bool> cases[] = {
        {"https://" + upper + "/ATM/", true},
        {"https://" + host + ":443/atm/index.html#top", true},
        {"https://other.example/" + host, false},
        {"https://other.example/?site=" + host, false},
        {"https://" + host + "@other.example/", false},
        {"https://" + host + ".other.example/", false},
        {"HtTpS://" + host + "/atm/", true},
        {"http://" + host + "/atm/index.html", false},
        {"file://" + host + "/atm/index.html", false},
        {"ws://" + host + "/", false},
    };
    for (const auto& [address, allowed] : cases) {
        auto page = open(address);
        ASSERT_TRUE(page);
        std::optional<int32_t> result = page->call("ConnectCard");
        // An allowed page may fail to connect with some other code, so only equality with 1016 is
        // compared.
        EXPECT_EQ(result == 1016, !allowed) << address;
        EXPECT_EQ(page->get("SupportURL"), Value(allowed ? "0" : "-1")) << address;
    }
}

}  // namespace
}  // namespace webatm
