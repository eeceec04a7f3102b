// The record reader FiscListRecordData.
#include <winscard.h>

#include "card/records.h"
#include "tests/card_access/card_access_fixture.h"

namespace webatm::test {
namespace {

using Records = CardAccess;

TEST_F(Records, YieldsTheRecordFromByteTwoWithItsStatusWord) {
    RecordCard card;
    // Each entry is a record number and its bytes. Record 2 answers 01 02 03 04 90 00, and without
    // the first two bytes that is "03049000". Record 5 is left out on purpose: its answer is a
    // bare status word, which those two skipped bytes use up.
    card.files[0x1001] = {{2, hexBytes("01 02 03 04")}, {3, hexBytes("01 02")}, {4, Bytes(200, 0xAB)}};
    connectTo(card);
    EXPECT_EQ(FiscListRecordData("1001", "02").view(), "03049000");
    EXPECT_EQ(sent(), (std::vector<std::string>{"00A40200021001", "00B2020400"}));
    EXPECT_EQ(FiscListRecordData("1001", "03").view(), "9000") << "a two-byte record";
    EXPECT_EQ(FiscListRecordData("1001", "05").view(), "") << "a status word only";
    // 198 bytes and the status word make 400 characters, so the cut at 255 also loses the status
    // word.
    EXPECT_EQ(FiscListRecordData("1001", "04").view(), hexText(Bytes(198, 0xAB)).substr(0, 255))
        << "a long record is cut to the field";
}

TEST_F(Records, StatusWordsAreNotExamined) {
    RecordCard card;  // no file 1001: the SELECT answers 6A 82, the READ RECORD 69 86
    connectTo(card);
    // An empty text means the card answered with a status word alone, unlike the "N/A" of a failed
    // exchange.
    EXPECT_EQ(FiscListRecordData("1001", "02").view(), "");
    EXPECT_EQ(sent().size(), 2u) << "the READ RECORD follows a refused SELECT";
}

TEST_F(Records, AFailedExchangeYieldsNA) {
    RecordCard card;
    card.files[0x1001] = {{2, hexBytes("01 02 03 04")}};
    connectTo(card);
    pcscdouble::failCall("SCardTransmit", 1, SCARD_W_RESET_CARD);
    EXPECT_EQ(FiscListRecordData("1001", "02").view(), "N/A");
    EXPECT_EQ(sent().size(), 1u) << "no READ RECORD after a failed SELECT";
    // Counted from here: the SELECT succeeds and the READ RECORD fails.
    pcscdouble::failCall("SCardTransmit", 2, SCARD_W_RESET_CARD);
    EXPECT_EQ(FiscListRecordData("1001", "02").view(), "N/A");
}

}  // namespace
}  // namespace webatm::test
