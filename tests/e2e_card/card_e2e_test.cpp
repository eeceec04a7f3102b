// A page's card session end to end: the browser stand-in loads the plug-in,
// which talks through pcsc-lite to the real pcscd with the emulated card in
// the virtual reader.
#include <reader.h>
#include <winscard.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "browser/browser.h"
#include "tests/card_access/server_answer.h"
#include "tests/e2e/harness/virtual_reader.h"
#include "webatm/settings.h"

namespace webatm::test {
namespace {

using host::Value;

constexpr int32_t kOk = 36864;  // 90 00
constexpr char kRightPinBlock[] = "123456FFFFFFFFFF";  // default.card

// Each test gets a fresh card, a newly loaded browser and one page, so a changed PIN or a used-up
// try does not reach the next test.
class PageSession : public ::testing::Test {
protected:
    std::unique_ptr<host::Browser> browser_;
    std::unique_ptr<host::Page> page_;

    // The page's address is built from settings::kAllowURL. An ASSERT that fails here skips the
    // test body but not TearDown, which therefore checks page_ before using it.
    void SetUp() override {
        std::string error;
        ASSERT_TRUE(e2e::putFreshCard(e2e::cardReader(), e2e::profilePath(profile()), &error)) << error;
        browser_ = host::Browser::load(WEBATM_PLUGIN_PATH, &error);
        ASSERT_TRUE(browser_) << error;
        page_ = browser_->openPage(std::string("https://") + settings::kAllowURL + "/atm/session.html");
        ASSERT_TRUE(page_ && page_->object());
    }
    void TearDown() override {
        // As a page ends its session: pcscd keeps an exclusive claim of a
        // process that ended without releasing it for a while, and the next
        // test's card would not be seen.
        if (page_ && page_->object()) {
            page_->set("iDisConnectType", Value(0));
            page_->call("DisConnectCard");
            page_->call("DisConnectReader");
        }
        // The page goes before the browser that opened it.
        page_.reset();
        browser_.reset();
    }
    virtual const char* profile() const { return "default.card"; }

    // A call that gives no result is recorded as a failure and returns INT32_MIN, which no test
    // here expects, so the caller's comparison fails too.
    int32_t call(const char* method) {
        std::optional<int32_t> result = page_->call(method);
        EXPECT_TRUE(result.has_value()) << method;
        return result.value_or(INT32_MIN);
    }
    // A property that cannot be read falls back to a default Value; unlike call(), this records no
    // failure by itself.
    std::string text(const char* property) { return page_->get(property).value_or(Value()).asString(); }
    int32_t number(const char* property) { return page_->get(property).value_or(Value()).asInt(); }
    void set(const char* property, const char* value) { EXPECT_TRUE(page_->set(property, Value(value))) << property; }
    void set(const char* property, int32_t value) { EXPECT_TRUE(page_->set(property, Value(value))) << property; }

    // ConnectReader, ListReaders, the card's reader chosen, ConnectCard.
    void openCard() {
        ASSERT_EQ(call("ConnectReader"), 0);
        ASSERT_EQ(call("ListReaders"), 0);
        // The harness has two readers, and the order matters: caReader1 must be the one with the
        // card, caReader2 the spare.
        ASSERT_EQ(number("iNoR"), 2);
        ASSERT_EQ(text("caReader1"), e2e::cardReader().name);
        ASSERT_EQ(text("caReader2"), e2e::spareReader().name);
        set("baReaderName", e2e::cardReader().name.c_str());
        ASSERT_EQ(call("ConnectCard"), 0);
    }
    // Returns the method's result, not the card's verdict, which is in uiSW12. The block is 16
    // characters, as bPq says: six PIN digits and ten F.
    int32_t verifyPin(const char* block) {
        set("bPq", 16);
        set("baBuf", block);
        return call("VerifyPIN");
    }
};

TEST_F(PageSession, ConnectStatusAndReaderQueries) {
    openCard();
    EXPECT_EQ(number("ulProtocol"), SCARD_PROTOCOL_T1);
    EXPECT_EQ(call("GetCardStatus"), 0);
    EXPECT_TRUE(number("ulState") & SCARD_STATE_PRESENT);
    EXPECT_EQ(number("ulLen"), 12);
    // Two hex digits for each ATR byte: 12 bytes give 24 characters.
    EXPECT_EQ(text("baATR").size(), 24u);
    EXPECT_EQ(call("CheckCardInsert"), 0);
    // The virtual reader's driver offers no attribute: the query reaches it
    // (pcsc-lite would refuse an oversized buffer before) and fails there.
    set("dwAttrId", static_cast<int32_t>(SCARD_ATTR_VENDOR_NAME));
    EXPECT_EQ(call("GetReaderStatus"), static_cast<int32_t>(SCARD_E_UNSUPPORTED_FEATURE));
    EXPECT_EQ(number("pcbAttrLen"), 0);

    set("baReaderName", e2e::spareReader().name.c_str());
    // The answer follows baReaderName, not the open connection: the card in the other reader is
    // still connected here.
    EXPECT_EQ(call("CheckCardInsert"), 1) << "the spare reader is empty";
}

TEST_F(PageSession, AccountsAndLog) {
    openCard();
    EXPECT_EQ(call("FiscListAccounts"), 0);
    EXPECT_EQ(text("issueNo"), "05012345");
    EXPECT_EQ(text("Remark"), "44454D4F20434152442052454D41524B2020202020202020202020202020");
    EXPECT_EQ(text("account0"), "0000123456789012");
    EXPECT_EQ(text("account3"), "0000123456789015");
    EXPECT_EQ(text("account4"), "") << "the card has four accounts";
    // ISO 7816's "record not found" is how the listing ends, not a failure. Account1 is record 4,
    // so account3 is record 6 and the read of record 7 finds nothing; the method still returns 0.
    EXPECT_EQ(number("uiSW12"), 0x6A83);

    EXPECT_EQ(call("FiscListImportAccounts"), 0);
    EXPECT_EQ(text("importaccount0"), "000000001234567890123456");
    EXPECT_EQ(text("importaccount1"), "000000001234567890123457");

    EXPECT_EQ(call("FiscListTradeLog"), 0);
    EXPECT_EQ(text("tradeLog1"), "3030303030303032323532333030303030303030303132303030A1B2C3D4E5F60718");
    EXPECT_EQ(text("tradeLog2"), "30303030303030313235323330303030303030303030353030301122334455667788");
    EXPECT_EQ(text("tradeLog3"), "");
}

TEST_F(PageSession, VerifyAndChangeThePin) {
    openCard();
    // A refused PIN is a completed exchange, so the result is 0 for wrong and right PINs alike and
    // only uiSW12 tells them apart.
    EXPECT_EQ(verifyPin("999999FFFFFFFFFF"), 0);
    EXPECT_EQ(number("uiSW12"), 0x63C2) << "wrong PIN: two tries left";
    EXPECT_EQ(verifyPin(kRightPinBlock), 0);
    EXPECT_EQ(number("uiSW12"), kOk);

    set("Pin", "12345");
    // Five digits are refused. The result is then -1001 and uiSW12 holds an error number, 1001, in
    // place of a card status word.
    EXPECT_EQ(call("ChangePIN"), -1001);
    EXPECT_EQ(number("uiSW12"), 1001);
    set("Pin", "654321");
    EXPECT_EQ(call("ChangePIN"), 0);
    EXPECT_EQ(number("uiSW12"), kOk);

    // The old PIN is tried before the new one, so the last check also shows that one wrong try
    // does not block the card.
    EXPECT_EQ(verifyPin(kRightPinBlock), 0);
    EXPECT_NE(number("uiSW12"), kOk) << "the old PIN no longer holds";
    EXPECT_EQ(verifyPin("654321FFFFFFFFFF"), 0);
    EXPECT_EQ(number("uiSW12"), kOk);
}

TEST_F(PageSession, RandomNumberAndServerCheck) {
    openCard();
    EXPECT_EQ(call("GenRandomNumber"), 0);
    EXPECT_EQ(number("uiSW12"), kOk);
    // Kept in a local because the server's answer is computed from this very number.
    const std::string random = text("randomNumber");
    EXPECT_EQ(random.size(), 16u);
    EXPECT_EQ(text("TAC"), random);
    EXPECT_EQ(text("OptionData1"), "");

    const std::string answer = serverAnswer(random);
    set("OptionData1", answer.c_str());
    EXPECT_EQ(call("AuthenServer"), 0);
    set("OptionData1", answer.c_str());
    // OptionData1 was filled again just before, so the refusal is of the repeated answer and not
    // of a field left empty.
    EXPECT_EQ(call("AuthenServer"), -1001) << "the same answer a second time";

    // A new number is drawn first: with the used one, the refusal could come from the reuse and
    // would prove nothing about the altered digit.
    ASSERT_EQ(call("GenRandomNumber"), 0);
    std::string wrong = serverAnswer(text("randomNumber"));
    // Changes the 32nd character to A, or to B if it was A already, so the answer always differs
    // yet stays valid hex.
    wrong[31] = wrong[31] == 'A' ? 'B' : 'A';
    set("OptionData1", wrong.c_str());
    EXPECT_EQ(call("AuthenServer"), -1001);
    EXPECT_EQ(number("uiSW12"), 1019);
    EXPECT_EQ(text("OptionData1"), "");
}

// pcscd allows a limited number of contexts in all (200 with pcscd 1.9.9):
// a page that called ConnectReader in a loop used to take them all, for
// every program on the machine.
TEST_F(PageSession, ConnectReaderAgainAndAgainLeavesOtherProgramsTheirContexts) {
    // 250 calls exceed the limit of 200, so a context kept by each call would use them all up
    // before the loop ends.
    for (int i = 0; i < 250; ++i) ASSERT_EQ(call("ConnectReader"), 0) << "call " << i + 1;
    SCARDCONTEXT context = 0;
    EXPECT_EQ(SCardEstablishContext(SCARD_SCOPE_SYSTEM, nullptr, nullptr, &context), SCARD_S_SUCCESS);
    SCardReleaseContext(context);
    // The page's own session must still work after the repeated calls, not just other programs.
    openCard();
}

// The browser unloads the plug-in while the card is connected: the card is
// let go as it is (its application and file still selected) and another
// program takes it at once.
TEST_F(PageSession, UnloadingThePluginLetsTheCardGoAsItIs) {
    openCard();
    // No DisConnectCard comes before this, and TearDown will find page_ empty and make no calls,
    // so the unloading alone has to free the card.
    page_.reset();
    browser_.reset();  // NP_Shutdown, and the library unloaded

    SCARDCONTEXT context = 0;
    ASSERT_EQ(SCardEstablishContext(SCARD_SCOPE_SYSTEM, nullptr, nullptr, &context), SCARD_S_SUCCESS);
    SCARDHANDLE card = 0;
    DWORD protocol = 0;
    // An exclusive connection is granted only when no other program holds the card, so success
    // shows that the plug-in let go.
    EXPECT_EQ(SCardConnect(context, e2e::cardReader().name.c_str(), SCARD_SHARE_EXCLUSIVE, SCARD_PROTOCOL_T1, &card,
                           &protocol),
              SCARD_S_SUCCESS);
    // READ RECORD for record 1, with P2 04 meaning "by number, in the currently selected file". It
    // names no file and nothing is selected beforehand, so it can succeed only if the plug-in's
    // selection survived.
    const unsigned char readIssueNumber[] = {0x00, 0xB2, 0x01, 0x04, 0x00};
    // Room for the longest short answer, 256 data bytes and 2 status bytes.
    unsigned char answer[272];
    DWORD length = sizeof answer;
    EXPECT_EQ(SCardTransmit(card, SCARD_PCI_T1, readIssueNumber, sizeof readIssueNumber, nullptr, answer, &length),
              SCARD_S_SUCCESS);
    // Must stop the test here: with a length under 2 the unsigned index below would wrap round.
    ASSERT_GE(length, 2u);
    // The status is the last two bytes, high byte first: 0x90 * 256 + 0x00 = 36864.
    EXPECT_EQ(answer[length - 2] * 256 + answer[length - 1], kOk) << "the file is still selected: not reset";
    SCardDisconnect(card, SCARD_LEAVE_CARD);
    SCardReleaseContext(context);
}

TEST_F(PageSession, ReconnectAndDisconnect) {
    openCard();
    set("Pin", "123456");
    EXPECT_EQ(call("ReConnectCard"), 0);
    EXPECT_EQ(number("ulProtocol"), SCARD_PROTOCOL_T1);
    EXPECT_EQ(call("FiscListAccounts"), 0) << "the application is selected again";
    EXPECT_EQ(call("DisConnectCard"), 0);
    // With the card connection closed the page gets the PC/SC code for an invalid handle; after
    // DisConnectReader even ListReaders does. TearDown repeats both disconnects without checking
    // their results.
    EXPECT_EQ(call("FiscListAccounts"), static_cast<int32_t>(SCARD_E_INVALID_HANDLE));
    EXPECT_EQ(call("DisConnectReader"), 0);
    EXPECT_EQ(call("ListReaders"), static_cast<int32_t>(SCARD_E_INVALID_HANDLE));
}

TEST_F(PageSession, APulledCardFailsTheExchange) {
    openCard();
    std::string error;
    ASSERT_TRUE(e2e::pullCard(e2e::cardReader(), &error)) << error;
    // pullCard returned only once pcscd had seen the reader empty, so this exchange meets a card
    // already gone, not one leaving midway.
    EXPECT_EQ(call("FiscListAccounts"), static_cast<int32_t>(SCARD_W_REMOVED_CARD));
    // GenRandomNumber reports the same loss in its own way: 1 as the result and "Error" in the
    // field, not the PC/SC code.
    EXPECT_EQ(call("GenRandomNumber"), 1);
    EXPECT_EQ(text("randomNumber"), "Error");
    EXPECT_EQ(call("CheckCardInsert"), 1);
    ASSERT_TRUE(e2e::insertCard(e2e::cardReader(), &error)) << error;
    EXPECT_EQ(call("CheckCardInsert"), 0);
    // CheckCardInsert tells only that a card is in the reader; the connection made before the pull
    // has to be renewed before the listing is tried.
    EXPECT_EQ(call("ReConnectCard"), 0);
    EXPECT_EQ(call("FiscListAccounts"), 0);
}

// SetUp calls profile() on the finished object, so this override alone changes the card that the
// inherited set-up inserts.
class PageWithoutApplication : public PageSession {
    const char* profile() const override { return "no-application.card"; }
};

// The steps are written out because openCard() asserts that ConnectCard returns 0, and here it
// must fail with 1017 in uiSW12.
TEST_F(PageWithoutApplication, ConnectCardRefusesIt) {
    ASSERT_EQ(call("ConnectReader"), 0);
    ASSERT_EQ(call("ListReaders"), 0);
    set("baReaderName", e2e::cardReader().name.c_str());
    EXPECT_EQ(call("ConnectCard"), -1001);
    EXPECT_EQ(number("uiSW12"), 1017);
    EXPECT_EQ(call("DisConnectCard"), 0) << "the connection stays open";
}

}  // namespace
}  // namespace webatm::test
