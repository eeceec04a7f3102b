// The card connection: ConnectCard, ReConnectCard, DisConnectCard,
// GetCardStatus.
#include <winscard.h>

#include "card/properties.h"
#include "card/records.h"
#include "card/result_codes.h"
#include "tests/card_access/card_access_fixture.h"

namespace webatm::test {
namespace {

// Checks how a connection is made, renewed, queried and ended, by the arguments that reach PC/SC,
// the commands sent and the state left in g_card. ConnectCard and ReConnectCard share one path
// after the PC/SC call: SELECT the application, read records 2 and 3 of file 1001 into
// basicData1_1 and basicData1_2, and clear the Pin. The SELECT decides the result; when it fails,
// the old snapshot and Pin stay, and failures of the record reads are not reported. DisConnectCard
// leaves hCard as it was, so later calls meet a dead handle.
constexpr char kSelectApplication[] = "00A4040008A00000017295000100";

class Connection : public CardAccess {
protected:
    // The reader is chosen but no card is connected, since the cases run ConnectCard themselves.
    // The base SetUp has to come first: it resets g_card and adds the reader that ConnectReader
    // looks for.
    void SetUp() override {
        CardAccess::SetUp();
        ASSERT_EQ(run(card_ConnectReader), 0);
        g_card.baReaderName = kReader;
    }
};

TEST_F(Connection, ConnectSelectsTheApplicationAndTakesTheSnapshot) {
    auto card = insertProfile("default.card");
    card_put_Pin("123456");
    ASSERT_EQ(run(card_ConnectCard), 0) << pcscdouble::trace();
    const pcscdouble::LastArguments args = pcscdouble::lastArguments();
    EXPECT_EQ(args.connectReader, kReader);
    EXPECT_EQ(args.connectShareMode, static_cast<unsigned long>(SCARD_SHARE_EXCLUSIVE));
    EXPECT_EQ(args.connectProtocols, static_cast<unsigned long>(SCARD_PROTOCOL_T1));
    EXPECT_EQ(g_card.ulProtocol, static_cast<uint64_t>(SCARD_PROTOCOL_T1));
    // The file is selected again before each of the two records, which makes five exchanges for a
    // full connection. Cases that fail a numbered exchange depend on this order.
    EXPECT_EQ(sent(), (std::vector<std::string>{kSelectApplication, "00A40200021001", "00B2020400", "00A40200021001",
                                                "00B2030400"}));
    // Records 2 and 3 of file 1001 after their first two bytes, with 9000.
    EXPECT_EQ(g_card.basicData1_1.view(), hexText(card->profile().remark) + "9000");
    EXPECT_EQ(g_card.basicData1_2.view(), hexText(card->profile().accounts[0]) + "9000");
    EXPECT_TRUE(g_card.Pin.empty());
    // ulLen is the length of the ATR in bytes, 12 for this card, and is filled in by the status
    // query.
    EXPECT_EQ(g_card.ulLen, 12u) << "the status query ran";
}

TEST_F(Connection, ConnectFailuresArePassedOn) {
    EXPECT_EQ(run(card_ConnectCard), static_cast<int32_t>(SCARD_E_NO_SMARTCARD));
    g_card.baReaderName = "No Such Reader";
    EXPECT_EQ(run(card_ConnectCard), static_cast<int32_t>(SCARD_E_UNKNOWN_READER));
    EXPECT_TRUE(sent().empty());
}

TEST_F(Connection, ACardHeldByAnotherApplicationIsRefused) {
    insertProfile("default.card");
    SCARDCONTEXT other = 0;
    SCARDHANDLE otherCard = 0;
    DWORD protocol = 0;
    ASSERT_EQ(SCardEstablishContext(SCARD_SCOPE_USER, nullptr, nullptr, &other), SCARD_S_SUCCESS);
    ASSERT_EQ(SCardConnect(other, kReader, SCARD_SHARE_SHARED, SCARD_PROTOCOL_T1, &otherCard, &protocol),
              SCARD_S_SUCCESS);
    // ConnectCard asks for exclusive access, so even a shared connection held elsewhere is enough
    // to refuse it.
    EXPECT_EQ(run(card_ConnectCard), static_cast<int32_t>(SCARD_E_SHARING_VIOLATION));
}

TEST_F(Connection, ACardWithoutTheApplication) {
    insertProfile("no-application.card");
    EXPECT_EQ(run(card_ConnectCard), kResultPluginError);
    // The result itself is just the general plug-in error; the reason has to be read from uiSW12.
    EXPECT_EQ(g_card.uiSW12, kErrNoApplication);
    EXPECT_EQ(sent(), std::vector<std::string>{kSelectApplication}) << "no snapshot read";
}

TEST_F(Connection, AFailedSelectLeavesSnapshotAndPin) {
    insertProfile("default.card");
    g_card.basicData1_1 = "OLD";
    card_put_Pin("123456");
    pcscdouble::failCall("SCardTransmit", 1, SCARD_E_COMM_DATA_LOST);
    EXPECT_EQ(run(card_ConnectCard), static_cast<int32_t>(SCARD_E_COMM_DATA_LOST));
    // The snapshot is replaced and the Pin cleared after a successful SELECT, so a failure here
    // must leave both untouched.
    EXPECT_EQ(g_card.basicData1_1.view(), "OLD");
    EXPECT_EQ(g_card.Pin.view(), "123456FFFFFFFFFF");
}

TEST_F(Connection, UnreadableIdentityRecordsDoNotFailTheConnection) {
    RecordCard card;
    card.files[0x1001] = {{2, hexBytes("0000AABB")}};  // no record 3
    pcscdouble::insertCard(kReader, card.served());
    EXPECT_EQ(run(card_ConnectCard), 0);
    EXPECT_EQ(g_card.basicData1_1.view(), "AABB9000");
    // The answer is 6A 83 alone. Skipping the two leading bytes, as for a real record, leaves
    // nothing, whereas record 2 above gives AABB and its status word.
    EXPECT_EQ(g_card.basicData1_2.view(), "") << "a status word only";

    // Counted from here, the fifth exchange is the last of the reconnection: SELECT application,
    // SELECT file, record 2, SELECT file, record 3.
    pcscdouble::failCall("SCardTransmit", 5, SCARD_W_REMOVED_CARD);  // READ RECORD 3
    EXPECT_EQ(run(card_ReConnectCard), 0);
    EXPECT_EQ(g_card.basicData1_1.view(), "AABB9000");
    EXPECT_EQ(g_card.basicData1_2.view(), "N/A") << "the exchange failed";
}

TEST_F(Connection, GetCardStatusReportsStateAndAtr) {
    insertProfile("default.card");
    EXPECT_EQ(run(card_GetCardStatus), 0);
    EXPECT_EQ(pcscdouble::lastArguments().statusChangeTimeout, 100u);
    EXPECT_EQ(g_card.ulLen, 12u);
    EXPECT_EQ(g_card.baATR.view(), hexText(cardsim::cardAtr()));
    EXPECT_EQ(g_card.baATR.size(), 24u);
    EXPECT_TRUE(g_card.ulState & SCARD_STATE_PRESENT);

    pcscdouble::failCall("SCardGetStatusChange", 1, SCARD_E_NO_SERVICE);
    // The card is gone before the failing query, so the 12 checked below can only be the value of
    // the earlier one.
    pcscdouble::removeCard(kReader);
    EXPECT_EQ(run(card_GetCardStatus), static_cast<int32_t>(SCARD_E_NO_SERVICE));
    EXPECT_EQ(g_card.ulLen, 12u) << "kept after a failure";
    EXPECT_EQ(run(card_GetCardStatus), 0);
    EXPECT_TRUE(g_card.ulState & SCARD_STATE_EMPTY);
    EXPECT_EQ(g_card.ulLen, 0u);
    EXPECT_EQ(g_card.baATR.view(), "");
}

TEST_F(Connection, DisconnectPassesTheDisposition) {
    struct Case {
        bool set;
        int32_t page;
        DWORD disposition;
    };
    // The unset case has to come first, because a value once put would still be there for it. The
    // page's 7 lies beyond the PC/SC dispositions, which end at 3 for eject, and is sent as eject.
    const Case cases[] = {{false, 0, SCARD_LEAVE_CARD}, {true, 2, SCARD_UNPOWER_CARD}, {true, 7, SCARD_EJECT_CARD},
                          {true, 1, SCARD_RESET_CARD}};
    insertProfile("default.card");
    for (const Case& c : cases) {
        if (c.set) card_put_iDisConnectType(c.page);
        ASSERT_EQ(run(card_ConnectCard), 0);
        const SCARDHANDLE handle = g_card.hCard;
        EXPECT_EQ(run(card_DisConnectCard), 0);
        EXPECT_EQ(pcscdouble::lastArguments().disconnectDisposition, c.disposition) << c.page;
        EXPECT_EQ(g_card.hCard, handle) << "hCard keeps its value";
    }
    // hCard still holds the handle released in the last round, so PC/SC rejects it.
    EXPECT_EQ(run(card_DisConnectCard), static_cast<int32_t>(SCARD_E_INVALID_HANDLE));
}

TEST_F(Connection, ReconnectAfterDisconnectFailsAndChangesNothing) {
    insertProfile("default.card");
    ASSERT_EQ(run(card_ConnectCard), 0);
    const std::string snapshot(g_card.basicData1_1.view());
    ASSERT_EQ(run(card_DisConnectCard), 0);
    card_put_Pin("654321");
    // Both values are set after the disconnection, so a reconnection that touched the snapshot or
    // the Pin would show.
    g_card.basicData1_1 = "KEPT";
    EXPECT_EQ(run(card_ReConnectCard), static_cast<int32_t>(SCARD_E_INVALID_HANDLE));
    EXPECT_EQ(g_card.basicData1_1.view(), "KEPT");
    EXPECT_EQ(g_card.Pin.view(), "654321FFFFFFFFFF");
}

TEST_F(Connection, ReconnectIsSharedWithThePagesInitialisation) {
    insertProfile("default.card");
    ASSERT_EQ(run(card_ConnectCard), 0);
    card_put_iResetType(1);
    card_put_Pin("123456");
    // Without this, the first command in sent() would be the SELECT of ConnectCard and not that of
    // the reconnection.
    clearLogs();
    EXPECT_EQ(run(card_ReConnectCard), 0);
    const pcscdouble::LastArguments args = pcscdouble::lastArguments();
    EXPECT_EQ(args.reconnectShareMode, static_cast<unsigned long>(SCARD_SHARE_SHARED));
    EXPECT_EQ(args.reconnectProtocols, static_cast<unsigned long>(SCARD_PROTOCOL_T1));
    EXPECT_EQ(args.reconnectInitialization, static_cast<unsigned long>(SCARD_RESET_CARD));
    EXPECT_EQ(sent().front(), kSelectApplication);
    EXPECT_TRUE(g_card.Pin.empty());
}

TEST_F(Connection, ReconnectAfterThePullTakesTheNewCard) {
    insertProfile("default.card");
    ASSERT_EQ(run(card_ConnectCard), 0);
    pcscdouble::removeCard(kReader);
    EXPECT_EQ(run(card_ReConnectCard), static_cast<int32_t>(SCARD_W_REMOVED_CARD)) << "no card to select";
    auto other = insertProfile("other.card");
    // The same connection is used again without a new ConnectCard, and the snapshot then comes
    // from the new card.
    EXPECT_EQ(run(card_ReConnectCard), 0);
    EXPECT_EQ(g_card.basicData1_1.view(), hexText(other->profile().remark) + "9000");
}

TEST_F(Connection, ReconnectFailureItselfIsNotTheResult) {
    insertProfile("default.card");
    ASSERT_EQ(run(card_ConnectCard), 0);
    pcscdouble::failCall("SCardReconnect", 1, SCARD_E_NOT_READY);
    // A failing SCardReconnect does not stop the operation. It goes on to the SELECT, whose
    // outcome is returned.
    EXPECT_EQ(run(card_ReConnectCard), 0) << "the SELECT went through on the old connection";
}

}  // namespace
}  // namespace webatm::test
