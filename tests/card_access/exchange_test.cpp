// TransmitCommand: the bytes each piece set assembles, what it makes of the
// response, a PC/SC failure passed through, and an answer cut short.
#include <winscard.h>

#include "card/exchange.h"
#include "tests/card_access/card_access_fixture.h"

namespace webatm::test {
namespace {

// Calls TransmitCommand directly and checks the bytes it sends, the response it leaves in g_card
// and its return value. Each case first connects to a card with one fixed answer, then sends
// commands of its own. The return value tells about the exchange alone: 0 when a status word
// arrived, even a refusal, and a negative PC/SC code otherwise. What the card said is in uiSW12,
// RecvLength and RecvBuffer, and uiSW12 keeps its earlier value after a failure, so the return
// value must be looked at first.
class Exchange : public CardAccess {
protected:
    // A card that answers every command with the same response, but the
    // SELECT of the application, which needs data for the connection.
    void connectAnswering(Bytes response) {
        pcscdouble::Card card = pcscdouble::scriptedCard({});
        card.transmit = [response](std::span<const std::uint8_t> command) {
            // The third byte is P1, which is 04 for a SELECT by name and 02 for a SELECT of a
            // file. Any other command with P1 04, such as READ RECORD of record 4, would get this
            // answer too.
            return command.size() > 2 && command[2] == 0x04 ? hexBytes("6F00 9000") : response;
        };
        pcscdouble::insertCard(kReader, card);
        connect();
    }
};

// One command as hex text, piece by piece, and the whole command expected from it. A null piece
// adds no byte at all, so a header alone stays four bytes long.
struct Assembly {
    const char* what;
    const char* cla;
    const char* ins;
    const char* p1;
    const char* p2;
    const char* lc;
    const char* data;
    const char* le;
    const char* bytes;
};

TEST_F(Exchange, AssemblesTheCommandFromItsPieces) {
    const Assembly cases[] = {
        {"READ RECORD", "00", "B2", "01", "04", nullptr, nullptr, "00", "00B2010400"},
        {"SELECT file", "00", "A4", "02", "00", "02", "1001", nullptr, "00A40200021001"},
        {"SELECT application", "00", "A4", "04", "00", "08", "A000000172950001", "00", "00A4040008A00000017295000100"},
        {"header only", "80", "CA", "9F", "7F", nullptr, nullptr, nullptr, "80CA9F7F"},
        {"random number", "00", "86", "00", "00", nullptr, nullptr, "08", "0086000008"},
        {"data longer than Lc", "00", "A4", "02", "00", "01", "0401FFFF", nullptr, "00A402000104"},
        {"pieces longer than a byte", "001", "A4FF", "02", "00", "02", "1080", nullptr, "00A40200021080"},
    };
    connectAnswering(hexBytes("90 00"));
    for (const Assembly& c : cases) {
        // Starts the log anew for each row, so that exactly one command is expected.
        clearLogs();
        EXPECT_EQ(TransmitCommand(c.cla, c.ins, c.p1, c.p2, c.lc, c.data, c.le), 0) << c.what;
        ASSERT_EQ(sent().size(), 1u) << c.what;
        EXPECT_EQ(sent()[0], c.bytes) << c.what;
    }
}

TEST_F(Exchange, SendsOnTheActiveProtocolWithAFullSizeReceiveLength) {
    connectAnswering(hexBytes("90 00"));
    TransmitCommand("00", "B2", "01", "04", nullptr, nullptr, "00");
    const pcscdouble::LastArguments args = pcscdouble::lastArguments();
    EXPECT_EQ(args.transmitProtocol, static_cast<unsigned long>(SCARD_PROTOCOL_T1));
    EXPECT_EQ(args.transmitPciLength, sizeof(SCARD_IO_REQUEST));
    EXPECT_FALSE(args.transmitHadRecvPci);
    EXPECT_EQ(g_card.ulProtocol, static_cast<uint64_t>(SCARD_PROTOCOL_T1));
}

TEST_F(Exchange, StatusWordOnlyResponse) {
    connectAnswering(hexBytes("90 00"));
    EXPECT_EQ(TransmitCommand("00", "B2", "01", "04", nullptr, nullptr, "00"), 0);
    EXPECT_EQ(g_card.RecvLength, 2);
    // 0x90 * 256 + 0x00 = 36864: the first status byte is the high one.
    EXPECT_EQ(g_card.uiSW12, 36864);
}

TEST_F(Exchange, ResponseWithDataAndARefusal) {
    Bytes response(20, 0x41);
    response.push_back(0x6A);
    response.push_back(0x82);
    connectAnswering(response);
    EXPECT_EQ(TransmitCommand("00", "B2", "01", "04", nullptr, nullptr, "00"), 0);
    // The length includes the status word: 20 data bytes and 2 more.
    EXPECT_EQ(g_card.RecvLength, 22);
    EXPECT_EQ(g_card.uiSW12, 27266);
    EXPECT_EQ(Bytes(g_card.RecvBuffer, g_card.RecvBuffer + 22), response);
    EXPECT_EQ(g_card.RecvBuffer[22], 0) << "the buffer is cleared behind the response";
}

TEST_F(Exchange, ClearsTheBuffersBeforeEachExchange) {
    connectAnswering(hexBytes("90 00"));
    TransmitCommand("00", "A4", "04", "00", "08", "A000000172950001", "00");
    TransmitCommand("00", "B2", "01", "04", nullptr, nullptr, "00");
    // The first command is 14 bytes long and has A0 at index 5; the second ends at index 4.
    // Likewise the first answer, 6F 00 90 00, has 90 at index 2, where the second has already
    // ended.
    EXPECT_EQ(g_card.SendBuffer[5], 0) << "nothing of the longer command before";
    EXPECT_EQ(g_card.RecvBuffer[2], 0);
}

TEST_F(Exchange, PcscFailureIsReturnedAsANegativeStatus) {
    connectAnswering(hexBytes("90 00"));
    g_card.uiSW12 = 1234;
    pcscdouble::failCall("SCardTransmit", 1, SCARD_E_NOT_TRANSACTED);
    EXPECT_EQ(TransmitCommand("00", "B2", "01", "04", nullptr, nullptr, "00"),
              static_cast<int32_t>(SCARD_E_NOT_TRANSACTED));
    EXPECT_LT(static_cast<int32_t>(SCARD_E_NOT_TRANSACTED), 0);
    EXPECT_EQ(g_card.RecvLength, 0) << "no response after a failed exchange";
    EXPECT_EQ(g_card.uiSW12, 1234) << "uiSW12 keeps its value after a failed exchange";
}

// A reader that reports success for an answer of no or one byte (the card's
// link lost in the middle of it) has delivered no status word.
TEST_F(Exchange, AnswerShorterThanAStatusWordIsAFailedExchange) {
    // A lone 90 is the harder case, being the first half of the success word 90 00.
    for (const Bytes& answer : {Bytes{}, hexBytes("90")}) {
        SCOPED_TRACE(hexText(answer));
        // The connection still succeeds with such answers, because the SELECT of the application
        // gets its own full one and failed record reads are not reported.
        connectAnswering(answer);
        g_card.uiSW12 = 1234;
        EXPECT_EQ(TransmitCommand("00", "20", "00", "10", "08", "123456FFFFFFFFFF"),
                  static_cast<int32_t>(SCARD_E_NOT_TRANSACTED));
        EXPECT_EQ(g_card.RecvLength, 0);
        EXPECT_EQ(g_card.RecvBuffer[0], 0) << "nothing of the cut answer counts";
        EXPECT_EQ(g_card.uiSW12, 1234);
        int64_t ignored = 0;
        // ConnectCard takes the card exclusively, so the connection is given up before the next
        // round makes a new one.
        card_DisConnectCard(&ignored);
    }
}

TEST_F(Exchange, RemovedCardAndNoConnection) {
    connectAnswering(hexBytes("90 00"));
    pcscdouble::removeCard(kReader);
    EXPECT_EQ(TransmitCommand("00", "B2", "01", "04", nullptr, nullptr, "00"),
              static_cast<int32_t>(SCARD_W_REMOVED_CARD));
    // The handle was still set above, which gave the removed-card code; with no handle the same
    // command fails as an invalid one.
    g_card.hCard = 0;
    EXPECT_EQ(TransmitCommand("00", "B2", "01", "04", nullptr, nullptr, "00"),
              static_cast<int32_t>(SCARD_E_INVALID_HANDLE));
}

}  // namespace
}  // namespace webatm::test
