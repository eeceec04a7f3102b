// The table of the 75 properties: names, order, types, and that each name
// reaches its own field.
#include <set>
#include <string>
#include <vector>

#include "card_state_fixture.h"

namespace webatm {
namespace {

// Compares the property table with lists kept by hand: the names in order, which of them are
// integers, and which have a setter that does more than store. The remaining tests use the same
// table to write and read the card state, checking that plain names do not share a field, that
// numbered names reach the right array element, and how initial, wide and overlong values come
// back. Adding or moving a property means changing these lists too.
const std::vector<std::string> kPageOrder = {
    "iNoR", "caReader1", "caReader2", "caReader3", "caReader4", "caReader5", "baReaderName",
    "iDisConnectType", "ulProtocol", "ulState", "ulLen", "baATR", "account0", "account1",
    "account2", "account3", "account4", "account5", "account6", "account7", "importaccount0",
    "importaccount1", "importaccount2", "importaccount3", "importaccount4", "importaccount5",
    "importaccount6", "importaccount7", "issueNo", "Remark", "bPq", "baBuf", "Pin", "FdId",
    "FdChkCode", "curAccntIndex", "Account", "ICC", "TACLen", "TAC", "PCode", "money", "AcceptNo",
    "ImprtAccnt", "DateTime", "AgencyNo", "uiSW12", "PaymentType", "CancelNo", "MerchantID",
    "CheckPINLength", "CheckPINType", "dwAttrId", "pbAttr", "pcbAttrLen", "iResetType",
    "InquiryTxnID", "TransferTxnID", "tradeLog1", "tradeLog2", "tradeLog3", "tradeLog4",
    "tradeLog5", "tradeLog6", "tradeLog7", "tradeLog8", "tradeLog9", "tradeLog10", "OptionData1",
    "SupportURL", "ExpenseTxnID", "noPullPlugReader", "isPullPlugReader", "randomNumber",
    "PinEntry"};

// A name missing from this set is expected to be text.
const std::set<std::string> kIntegers = {
    "iNoR",   "iDisConnectType", "ulProtocol",     "ulState",      "ulLen",
    "bPq",    "curAccntIndex",   "uiSW12",         "CheckPINLength", "CheckPINType",
    "dwAttrId", "pcbAttrLen",    "iResetType",     "PinEntry"};

// Properties whose write does more than store the value.
const std::set<std::string> kSpecial = {"baReaderName", "iDisConnectType", "iResetType", "Pin",
                                        "money", "MerchantID", "SupportURL", "isPullPlugReader"};

using PropertyTable = FreshCardState;

TEST_F(PropertyTable, NamesTypesAndAccessorsInThePagesOrder) {
    auto table = scriptProperties();
    // Stops the test on a difference, because the loop uses the table's size to index kPageOrder
    // and a longer table would run past its end.
    ASSERT_EQ(table.size(), kPageOrder.size());
    for (std::size_t i = 0; i < table.size(); ++i) {
        const Property& p = table[i];
        SCOPED_TRACE(p.name);
        EXPECT_EQ(p.name, kPageOrder[i]);
        bool integer = kIntegers.count(p.name) == 1;
        EXPECT_EQ(p.type, integer ? PropertyType::Integer : PropertyType::Text);
        // Each entry has the accessor pair of its own type and null for the other, so callers must
        // look at the type before calling.
        EXPECT_EQ(p.getInteger != nullptr, integer);
        EXPECT_EQ(p.putInteger != nullptr, integer);
        EXPECT_EQ(p.getText != nullptr, !integer);
        EXPECT_EQ(p.putText != nullptr, !integer);
        // Compares addresses, so the lookup has to return this very entry; a second entry with the
        // same name would fail here.
        EXPECT_EQ(findProperty(p.name), &p);
    }
}

TEST_F(PropertyTable, NamesOutsideTheTableAreNoProperties) {
    // Holds numbers just outside the named ranges, card-state fields that are not open to the
    // page, and "inor", which differs from iNoR only in case.
    for (const char* name : {"caReader6", "caReader10", "account8", "tradeLog0", "readerName",
                             "money2", "PinLength", "enteredPin", "MACKey", "allowURL", "inor", ""}) {
        EXPECT_EQ(findProperty(name), nullptr) << name;
    }
}

// Every plain property keeps a value of its own: a value written into one
// is read back from it and from no other.
TEST_F(PropertyTable, EveryPlainPropertyReachesAFieldOfItsOwn) {
    // All values are written before any is read, so if two names shared a field the later write
    // would spoil the earlier one. Integers count up in table order: iNoR gets 100,
    // iDisConnectType is skipped as special, and ulProtocol gets 101.
    int32_t n = 100;
    for (const Property& p : scriptProperties()) {
        if (kSpecial.count(p.name)) continue;
        if (p.type == PropertyType::Integer) {
            p.putInteger(n++);
        } else {
            p.putText(std::string("value of ") + p.name);
        }
    }
    // The count restarts and the same names are skipped, so each integer meets the number it was
    // given.
    n = 100;
    for (const Property& p : scriptProperties()) {
        if (kSpecial.count(p.name)) continue;
        SCOPED_TRACE(p.name);
        if (p.type == PropertyType::Integer) {
            EXPECT_EQ(p.getInteger(), n++);
        } else {
            EXPECT_EQ(p.getText(), std::string("value of ") + p.name);
        }
    }
}

// Reader and log names count from 1 and map to the index below, caReader5 to caReader[4] and
// tradeLog10 to tradeLog[9]. The account names count from 0 and keep their number.
TEST_F(PropertyTable, NumberedPropertiesMapOntoTheArrays) {
    put("caReader1", "first reader");
    put("caReader5", "fifth reader");
    put("account0", "A0");
    put("account7", "A7");
    put("importaccount0", "I0");
    put("importaccount7", "I7");
    put("tradeLog1", "L1");
    put("tradeLog10", "L10");
    EXPECT_EQ(g_card.caReader[0].view(), "first reader");
    EXPECT_EQ(g_card.caReader[4].view(), "fifth reader");
    // The array has a sixth element that no property name reaches.
    EXPECT_TRUE(g_card.caReader[5].empty());
    EXPECT_EQ(g_card.account[0].view(), "A0");
    EXPECT_EQ(g_card.account[7].view(), "A7");
    EXPECT_EQ(g_card.importaccount[0].view(), "I0");
    EXPECT_EQ(g_card.importaccount[7].view(), "I7");
    EXPECT_EQ(g_card.tradeLog[0].view(), "L1");
    EXPECT_EQ(g_card.tradeLog[9].view(), "L10");
}

// SetUp has just reset the state, so these are the values resetCardState gives, and a change of
// default has to be made here too.
TEST_F(PropertyTable, InitialValuesAsAtLoad) {
    EXPECT_EQ(text("InquiryTxnID"), "2500");
    EXPECT_EQ(text("TransferTxnID"), "2523");
    EXPECT_EQ(text("ExpenseTxnID"), "2523");
    EXPECT_EQ(number("CheckPINLength"), 1);
    EXPECT_EQ(number("CheckPINType"), 1);
    EXPECT_EQ(number("uiSW12"), 0);
    EXPECT_EQ(text("SupportURL"), "0");
    EXPECT_EQ(text("isPullPlugReader"), "True");
    EXPECT_EQ(text("TAC"), "");
}

// The 64-bit fields take the number sign-extended and give back its low
// 32 bits.
TEST_F(PropertyTable, WideFieldsAreSignExtended) {
    // Sign extension turns -1 into 64 set bits, UINT64_MAX; zero extension would give 4294967295
    // and fail below.
    put("ulProtocol", -1);
    put("ulState", -2);
    put("ulLen", 7);
    put("curAccntIndex", -3);
    EXPECT_EQ(g_card.ulProtocol, UINT64_MAX);
    EXPECT_EQ(g_card.ulState, UINT64_MAX - 1);
    EXPECT_EQ(g_card.ulLen, 7u);
    EXPECT_EQ(g_card.curAccntIndex, -3);
    EXPECT_EQ(number("ulProtocol"), -1);
    EXPECT_EQ(number("curAccntIndex"), -3);

    // Bit 32 is set here, and reading drops it instead of capping the number, which leaves 5.
    g_card.ulState = 0x1'0000'0005ull;  // written by a card operation
    EXPECT_EQ(number("ulState"), 5);
}

TEST_F(PropertyTable, LongTextsAreCutToTheFieldsCapacity) {
    put("ICC", std::string(300, 'x'));
    EXPECT_EQ(text("ICC"), std::string(255, 'x'));
    put("noPullPlugReader", std::string(1100, 'r'));
    EXPECT_EQ(text("noPullPlugReader"), std::string(1023, 'r'));
    put("money", std::string(300, '9'));
    EXPECT_EQ(text("money"), std::string(255, '9'));
    // The display form is cut on its own account: even 255 digits lose two for the fraction and
    // gain 84 commas, which makes 337 characters.
    EXPECT_EQ(g_card.money2.size(), 255u);
}

}  // namespace
}  // namespace webatm
