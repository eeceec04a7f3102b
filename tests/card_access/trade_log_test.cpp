// The transaction log: FiscListTradeLog.
#include <winscard.h>

#include "tests/card_access/card_access_fixture.h"

namespace webatm::test {
namespace {

// Runs card_FiscListTradeLog against profile cards, a hand-built RecordCard and injected reader
// failures, then checks g_card.tradeLog and the commands sent. Where it matters which fields were
// touched, the fixture first fills them with recognisable old values, so a field the reading wrote
// can be told from one it left alone. A card must be inserted and connected before the call, and
// failures are set up after connecting so that they strike the log's own exchanges.
class TradeLog : public CardAccess {
protected:
    static void fillWithOldValues() {
        for (int i = 0; i < kTradeLogFields; ++i) g_card.tradeLog[i] = "old" + std::to_string(i + 1);
    }
};

TEST_F(TradeLog, ReadsTenRecordsWholeWithoutTheStatusWord) {
    auto card = insertProfile("four-log-records.card");
    connect();
    fillWithOldValues();
    EXPECT_EQ(run(card_FiscListTradeLog), 0);
    // All ten records are asked for although the card holds four: a missing record neither ends
    // the loop nor fails the call.
    EXPECT_EQ(sent(), recordReading("1080", 10));
    const auto& log = card->profile().log;
    ASSERT_EQ(log.size(), 4u);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(g_card.tradeLog[i].view(), hexText(log[i])) << "record " << i + 1;
    for (int i = 4; i < kTradeLogFields; ++i) EXPECT_EQ(g_card.tradeLog[i].view(), "old" + std::to_string(i + 1));
}

TEST_F(TradeLog, RecordLengths) {
    RecordCard card;
    Bytes twenty(20);
    // The values run from F0 to FF and then wrap to 00 to 03, so high bytes and leading zeros are
    // both covered.
    for (std::size_t i = 0; i < twenty.size(); ++i) twenty[i] = static_cast<std::uint8_t>(0xF0 + i);
    card.files[0x1080] = {{1, twenty}, {2, Bytes{0x7E}}, {3, Bytes(140, 0x5A)}};
    connectTo(card);
    EXPECT_EQ(run(card_FiscListTradeLog), 0);
    EXPECT_EQ(g_card.tradeLog[0].view(), hexText(twenty));
    EXPECT_EQ(g_card.tradeLog[0].size(), 40u);
    EXPECT_EQ(g_card.tradeLog[1].view(), "7E") << "one byte and its status word is a record";
    // 140 bytes make 280 hex digits; 255 are kept, which is 127 whole bytes and half of the next.
    EXPECT_EQ(g_card.tradeLog[2].view(), hexText(Bytes(140, 0x5A)).substr(0, 255))
        << "a long record is cut to the field";
}

TEST_F(TradeLog, RemovingTheCardStopsTheReading) {
    insertProfile("full.card");
    connect();
    fillWithOldValues();
    removeCardBeforeExchange(7);  // SELECT, records 1 to 5, then record 6
    EXPECT_EQ(run(card_FiscListTradeLog), static_cast<int32_t>(SCARD_W_REMOVED_CARD));
    // Records read before the removal stay in their fields; the failure does not roll them back.
    for (int i = 0; i < 5; ++i) EXPECT_NE(g_card.tradeLog[i].view(), "old" + std::to_string(i + 1));
    for (int i = 5; i < kTradeLogFields; ++i) EXPECT_EQ(g_card.tradeLog[i].view(), "old" + std::to_string(i + 1));
}

TEST_F(TradeLog, AFailedSelectIsTheResult) {
    insertProfile("default.card");
    connect();
    pcscdouble::failCall("SCardTransmit", 1, SCARD_E_NOT_TRANSACTED);
    EXPECT_EQ(run(card_FiscListTradeLog), static_cast<int32_t>(SCARD_E_NOT_TRANSACTED));
    // One command sent means no READ RECORD follows a SELECT that failed.
    EXPECT_EQ(sent().size(), 1u);
}

}  // namespace
}  // namespace webatm::test
