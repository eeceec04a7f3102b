// What the plug-in leaves behind when its pages close and when the browser
// unloads it: the PIN goes with the last instance, and NP_Shutdown lets the
// card go as it is and releases the context, so no other program (and no
// later load of the plug-in) finds the reader held.
#include <winscard.h>

#include "tests/plugin/plugin_host_fixture.h"

namespace webatm {
namespace {

constexpr char kReader[] = "Plugin Test Reader 00 00";
constexpr char kPinBlock[] = "123456FFFFFFFFFF";

class SessionEnd : public PluginHost {
protected:
    void SetUp() override {
        PluginHost::SetUp();
        pcscdouble::addReader(kReader);
        pcscdouble::insertCard(kReader, pcscdouble::scriptedCard({
                                            {pcscdouble::Bytes{0x00, 0xA4, 0x04, 0x00, 0x08, 0xA0, 0x00, 0x00, 0x01,
                                                               0x72, 0x95, 0x00, 0x01, 0x00},
                                             pcscdouble::Bytes{0x6F, 0x00, 0x90, 0x00}},
                                        }));
    }

    static void connectCard(host::Page& page) {
        ASSERT_EQ(page.call("ConnectReader"), 0);
        ASSERT_TRUE(page.set("baReaderName", Value(kReader)));
        ASSERT_EQ(page.call("ConnectCard"), 0) << pcscdouble::trace();
    }
    static void putPin(host::Page& page) {
        ASSERT_TRUE(page.set("Pin", Value("123456")));
        ASSERT_TRUE(page.set("baBuf", Value(kPinBlock)));
    }
    static std::string text(host::Page& page, const char* property) {
        return page.get(property).value_or(Value()).asString();
    }
};

TEST_F(SessionEnd, ThePinGoesWithTheLastInstance) {
    auto first = open(allowedPage("/atm/first.html"));
    ASSERT_TRUE(first);
    putPin(*first);
    auto second = open(allowedPage("/atm/second.html"));
    ASSERT_TRUE(second);
    first.reset();
    EXPECT_EQ(text(*second, "Pin"), kPinBlock) << "a page still open keeps its session";
    EXPECT_EQ(text(*second, "baBuf"), kPinBlock);
    second.reset();

    auto later = open(allowedPage("/atm/later.html"));
    ASSERT_TRUE(later);
    EXPECT_EQ(text(*later, "Pin"), "");
    EXPECT_EQ(text(*later, "baBuf"), "");
}

TEST_F(SessionEnd, ShutdownLetsTheCardGoAndReleasesTheContext) {
    {
        auto page = open(allowedPage());
        ASSERT_TRUE(page);
        connectCard(*page);
        ASSERT_TRUE(page->set("iDisConnectType", Value(2)));  // the page's own choice: unpower
    }
    ASSERT_EQ(pcscdouble::callsOf("SCardDisconnect").size(), 0u);
    browser_.reset();  // NP_Shutdown, then the library is unloaded

    ASSERT_EQ(pcscdouble::callsOf("SCardDisconnect").size(), 1u);
    EXPECT_EQ(pcscdouble::callsOf("SCardDisconnect")[0].status, SCARD_S_SUCCESS);
    EXPECT_EQ(pcscdouble::lastArguments().disconnectDisposition, static_cast<unsigned long>(SCARD_LEAVE_CARD));
    ASSERT_EQ(pcscdouble::callsOf("SCardReleaseContext").size(), 1u);
    EXPECT_EQ(pcscdouble::callsOf("SCardReleaseContext")[0].status, SCARD_S_SUCCESS);

    // Another program connects to the card exclusively.
    SCARDCONTEXT context = 0;
    ASSERT_EQ(SCardEstablishContext(SCARD_SCOPE_USER, nullptr, nullptr, &context), SCARD_S_SUCCESS);
    SCARDHANDLE card = 0;
    DWORD protocol = 0;
    EXPECT_EQ(SCardConnect(context, kReader, SCARD_SHARE_EXCLUSIVE, SCARD_PROTOCOL_T1, &card, &protocol),
              SCARD_S_SUCCESS);
    SCardDisconnect(card, SCARD_LEAVE_CARD);
    SCardReleaseContext(context);
}

}  // namespace
}  // namespace webatm
