// The card's data and account lists: FiscListAccounts and
// FiscListImportAccounts.
#include <winscard.h>

#include "tests/card_access/card_access_fixture.h"

namespace webatm::test {
namespace {

// Runs the two account listings against simulated cards and checks both the commands they send and
// the g_card fields they fill. A case inserts a card and connects, which also starts the command
// log afresh, so sent() then shows the listing's own commands. In file 1001 record 1 goes to
// issueNo, record 2 to Remark and the records from 3 on to account; file 1002 goes to
// importaccount. A missing record leaves its field alone and the listing goes on, while a failed
// exchange ends it and becomes the result.
class Accounts : public CardAccess {
protected:
    static Bytes record(std::string_view characters) {
        Bytes bytes{0x01, 0x02};  // the two unused leading bytes
        bytes.insert(bytes.end(), characters.begin(), characters.end());
        return bytes;
    }
    // Gives each field its own text, so that a field the listing skipped still shows it and a
    // write under the wrong index is noticed.
    static void fillWithOldValues() {
        g_card.issueNo = "OLDISSUE";
        g_card.Remark = "OLDREMARK";
        for (int i = 0; i < kAccountFields; ++i) {
            g_card.account[i] = "old" + std::to_string(i);
            g_card.importaccount[i] = "oldimport" + std::to_string(i);
        }
    }
};

TEST_F(Accounts, ReadsFile1001RecordByRecord) {
    auto card = insertProfile("default.card");
    connect();
    EXPECT_EQ(run(card_FiscListAccounts), 0);
    // Record n fills account[n - 3], so ten reads reach from issueNo and Remark up to account[7].
    EXPECT_EQ(sent(), recordReading("1001", 10));
    const cardsim::Profile& profile = card->profile();
    EXPECT_EQ(g_card.issueNo.view(), std::string(profile.issueNumber.begin(), profile.issueNumber.end()));
    EXPECT_EQ(g_card.Remark.view(), hexText(profile.remark));
    EXPECT_EQ(g_card.Remark.size(), 60u);
    for (std::size_t i = 0; i < profile.accounts.size(); ++i) {
        EXPECT_EQ(g_card.account[i].view(), std::string(profile.accounts[i].begin(), profile.accounts[i].end()));
    }
    EXPECT_EQ(g_card.uiSW12, 0x6A83) << "the status word of the last, missing record";
}

TEST_F(Accounts, MissingRecordsKeepTheirFields) {
    insertProfile("three-accounts.card");
    connect();
    fillWithOldValues();
    EXPECT_EQ(run(card_FiscListAccounts), 0);
    EXPECT_EQ(g_card.account[0].view(), "0000333300000001");
    EXPECT_EQ(g_card.account[2].view(), "0000333300000003");
    for (int i = 3; i < kAccountFields; ++i) EXPECT_EQ(g_card.account[i].view(), "old" + std::to_string(i));
    EXPECT_EQ(run(card_FiscListImportAccounts), 0) << "no designated accounts at all";
    for (int i = 0; i < kAccountFields; ++i) EXPECT_EQ(g_card.importaccount[i].view(), "oldimport" + std::to_string(i));
}

TEST_F(Accounts, FieldsAreCopiedFromTheResponseBuffer) {
    RecordCard card;
    // The first literal is split because \0 followed by 2345 would be read as the octal escape
    // \023. The length 9 is needed because the string would otherwise end at the zero byte.
    card.files[0x1001] = {
        {1, record(std::string("0501\0" "2345", 9))},      // a zero byte ends the text
        {2, record(std::string(30, 'R') + "beyond")},        // bytes 2 to 31 only
        {3, record("0000123456")},                           // 12 bytes: then 90 00
        {4, record("00001234567890129999")},                 // longer than its field
    };
    connectTo(card);
    EXPECT_EQ(run(card_FiscListAccounts), 0);
    EXPECT_EQ(g_card.issueNo.view(), "0501");
    EXPECT_EQ(g_card.Remark.view(), hexText(Bytes(30, 'R')));
    EXPECT_EQ(g_card.account[0].view(), "0000123456\x90") << "the status bytes follow a short record";
    EXPECT_EQ(g_card.account[1].view(), "0000123456789012");
}

TEST_F(Accounts, ShortRemarkCarriesStatusBytesAndZeros) {
    RecordCard card;
    card.files[0x1001] = {{2, record("AB")}};
    connectTo(card);
    EXPECT_EQ(run(card_FiscListAccounts), 0);
    // Remark takes 30 bytes of the buffer whatever the record's length: 41 42, the status word and
    // 26 zero bytes make the 60 digits.
    EXPECT_EQ(g_card.Remark.view(), "4142" "9000" + std::string(52, '0'));
}

TEST_F(Accounts, RemovingTheCardStopsTheListing) {
    insertProfile("default.card");
    connect();
    fillWithOldValues();
    removeCardBeforeExchange(5);  // SELECT, records 1 to 3, then record 4
    EXPECT_EQ(run(card_FiscListAccounts), static_cast<int32_t>(SCARD_W_REMOVED_CARD));
    EXPECT_EQ(g_card.issueNo.view(), "05012345");
    EXPECT_NE(g_card.Remark.view(), "OLDREMARK");
    // Record 3 arrived before the pull, so its account stays filled in although the listing fails.
    EXPECT_EQ(g_card.account[0].view(), "0000123456789012");
    for (int i = 1; i < kAccountFields; ++i) EXPECT_EQ(g_card.account[i].view(), "old" + std::to_string(i));
    EXPECT_EQ(sent().size(), 5u) << "nothing after the failed exchange";
}

TEST_F(Accounts, AFailedSelectIsTheResult) {
    insertProfile("default.card");
    connect();
    pcscdouble::failCall("SCardTransmit", 1, SCARD_E_COMM_DATA_LOST);
    EXPECT_EQ(run(card_FiscListAccounts), static_cast<int32_t>(SCARD_E_COMM_DATA_LOST));
    EXPECT_EQ(sent().size(), 1u);
    // The failure set above is used up by the first listing, so the second needs its own.
    pcscdouble::failCall("SCardTransmit", 1, SCARD_E_COMM_DATA_LOST);
    EXPECT_EQ(run(card_FiscListImportAccounts), static_cast<int32_t>(SCARD_E_COMM_DATA_LOST));
}

TEST_F(Accounts, ImportAccountsComeFromFile1002) {
    auto card = insertProfile("default.card");
    connect();
    fillWithOldValues();
    EXPECT_EQ(run(card_FiscListImportAccounts), 0);
    EXPECT_EQ(sent(), recordReading("1002", 8));
    EXPECT_EQ(g_card.importaccount[0].view(), "000000001234567890123456");
    EXPECT_EQ(g_card.importaccount[1].view(), "000000001234567890123457");
    EXPECT_EQ(g_card.importaccount[2].view(), "oldimport2");
}

}  // namespace
}  // namespace webatm::test
