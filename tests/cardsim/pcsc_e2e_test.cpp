// The emulated card through a real pcscd and the vpcd virtual reader, spoken
// to with the plain pcsc-lite client: proves the harness and the card
// program work together, including pulling and inserting the card.
#include <winscard.h>

#include <gtest/gtest.h>

#include "cardsim/card.h"
#include "cardsim/control_client.h"
#include "tests/cardsim/card_test_support.h"
#include "tests/e2e/harness/virtual_reader.h"

namespace cardsim {
namespace {

using webatm::e2e::cardReader;
using webatm::e2e::spareReader;

// Sends hex commands through PcscClient, by way of pcscd and the virtual reader, to the card
// program and compares the hex answers that come back. A second path, ControlClient on the
// reader's control socket or the harness functions, pulls, inserts and inspects the card without
// pcscd's client interface. The tests share the same two readers, so SetUp puts a fresh default
// card in the main one before a test starts; the spare reader is left as the tests leave it. A
// test selects the application before it reads files or presents a PIN.
constexpr std::string_view kSelectApp = "00A4040008A00000017295000100";

// One PC/SC context with at most one card connection.
class PcscClient {
public:
    // Keeps the status instead of checking it, since a gtest ASSERT cannot be used in a
    // constructor; SetUp asserts on established().
    PcscClient() { established_ = SCardEstablishContext(SCARD_SCOPE_SYSTEM, nullptr, nullptr, &context_); }
    ~PcscClient() {
        // The card handle goes before the context it belongs to. SCARD_LEAVE_CARD ends the
        // connection without resetting the card.
        if (connected_) SCardDisconnect(card_, SCARD_LEAVE_CARD);
        if (established_ == SCARD_S_SUCCESS) SCardReleaseContext(context_);
    }
    LONG established() const { return established_; }
    SCARDCONTEXT context() const { return context_; }

    // Call disconnect() before connecting again: a second SCardConnect overwrites card_, and the
    // first handle could then no longer be released. The default offers T=1 alone, and the
    // exclusive share mode keeps other clients off the card meanwhile.
    LONG connect(const std::string& reader, DWORD protocols = SCARD_PROTOCOL_T1) {
        const LONG rv = SCardConnect(context_, reader.c_str(), SCARD_SHARE_EXCLUSIVE, protocols, &card_, &protocol_);
        connected_ = rv == SCARD_S_SUCCESS;
        return rv;
    }
    DWORD protocol() const { return protocol_; }

    void disconnect() {
        if (connected_) SCardDisconnect(card_, SCARD_LEAVE_CARD);
        // Cleared so that the destructor does not disconnect the same handle a second time.
        connected_ = false;
    }

    // The response as hex, or "rv=<status>" when the exchange failed.
    std::string transmit(std::string_view command) {
        const Bytes bytes = test::hex(command);
        // Uses the protocol that SCardConnect negotiated, so a successful connect() must come
        // first.
        const SCARD_IO_REQUEST pci{protocol_, sizeof(SCARD_IO_REQUEST)};
        // Room for the longest short-form answer, 256 bytes of data and 2 of status, which is 258.
        unsigned char response[272];
        // Goes in as the buffer's capacity and comes back as the number of bytes received.
        DWORD length = sizeof response;
        const LONG rv = SCardTransmit(card_, &pci, bytes.data(), bytes.size(), nullptr, response, &length);
        // "r" is no hex digit, so a failed exchange cannot be mistaken for an answer from the
        // card.
        if (rv != SCARD_S_SUCCESS) return "rv=" + std::to_string(rv);
        return toHex(Bytes(response, response + length));
    }

    // The card's ATR as pcscd holds it, or empty when the status call fails, as it does without a
    // valid connection.
    Bytes atr() {
        unsigned char atr[MAX_ATR_SIZE];
        DWORD atrLength = sizeof atr, state = 0, protocol = 0, nameLength = 0;
        if (SCardStatus(card_, nullptr, &nameLength, &state, &protocol, atr, &atrLength) != SCARD_S_SUCCESS) {
            return {};
        }
        return Bytes(atr, atr + atrLength);
    }

    // The reader's event state after waiting (up to timeoutMs) for it to
    // differ from current.
    DWORD waitForChange(const std::string& reader, DWORD current, DWORD timeoutMs) {
        SCARD_READERSTATE state{};
        state.szReader = reader.c_str();
        // SCARD_STATE_UNAWARE here makes the call return the present state at once, which is how a
        // test gets its starting point.
        state.dwCurrentState = current;
        // A timeout also ends here; 0 has no state bit set, so a caller's test for PRESENT or
        // EMPTY then fails.
        if (SCardGetStatusChange(context_, timeoutMs, &state, 1) != SCARD_S_SUCCESS) return 0;
        return state.dwEventState;
    }

private:
    SCARDCONTEXT context_ = 0;
    SCARDHANDLE card_ = 0;
    DWORD protocol_ = 0;
    LONG established_ = SCARD_E_NO_SERVICE;
    bool connected_ = false;
};

class RealPcscd : public ::testing::Test {
protected:
    void SetUp() override {
        std::string error;
        ASSERT_TRUE(webatm::e2e::putFreshCard(cardReader(), webatm::e2e::profilePath("default.card"), &error))
            << error;
        ASSERT_EQ(pcsc.established(), SCARD_S_SUCCESS);
    }
    // Built with the fixture, before SetUp runs, and new for every test, so no connection carries
    // over from one test to the next.
    PcscClient pcsc;
};

TEST_F(RealPcscd, ListsBothVirtualReaders) {
    DWORD length = 0;
    ASSERT_EQ(SCardListReaders(pcsc.context(), nullptr, nullptr, &length), SCARD_S_SUCCESS);
    // The first call, without a buffer, gave the length needed, terminators included.
    std::string names(length, '\0');
    ASSERT_EQ(SCardListReaders(pcsc.context(), nullptr, names.data(), &length), SCARD_S_SUCCESS);
    // The list is a multi-string: a NUL ends each name and one more ends the list. The NULs are
    // added as characters because a "\0" literal would append nothing.
    EXPECT_EQ(names, cardReader().name + '\0' + spareReader().name + '\0' + '\0');
}

TEST_F(RealPcscd, ConnectsWithT1AndAnswersTheApplicationSelect) {
    ASSERT_EQ(pcsc.connect(cardReader().name), SCARD_S_SUCCESS);
    EXPECT_EQ(pcsc.protocol(), static_cast<DWORD>(SCARD_PROTOCOL_T1));
    EXPECT_EQ(pcsc.atr(), cardAtr());
    const std::string fci = pcsc.transmit(kSelectApp);
    // 6F is the template's tag and 17 its length in hex, 23 bytes.
    EXPECT_EQ(fci.substr(0, 4), "6F17");
    EXPECT_EQ(fci.substr(fci.size() - 4), "9000");
    EXPECT_EQ(pcsc.transmit("00A40200021001"), "9000");
    // Record 1 of the file selected just before: tag 01, length 08, then the eight digits as
    // ASCII, 3035303132333435, and the status 9000.
    EXPECT_EQ(pcsc.transmit("00B2010400"), "0108" + toHex(fromText("05012345")) + "9000");
}

TEST_F(RealPcscd, RefusesAConnectionWithT0Only) {
    EXPECT_EQ(pcsc.connect(cardReader().name, SCARD_PROTOCOL_T0), SCARD_E_PROTO_MISMATCH);
}

TEST_F(RealPcscd, PullAndInsertAreSeenAsReaderEvents) {
    const ControlClient control(cardReader().controlSocket);
    // Waits for nothing: the state is unknown to the caller and the timeout is 0.
    const DWORD before = pcsc.waitForChange(cardReader().name, SCARD_STATE_UNAWARE, 0);
    ASSERT_TRUE(before & SCARD_STATE_PRESENT);
    ASSERT_EQ(pcsc.connect(cardReader().name), SCARD_S_SUCCESS);

    ASSERT_TRUE(control.pull()) << control.lastError();
    // SCARD_STATE_CHANGED is part of the report, not of the reader's state, so it is taken out
    // before the state is passed back as the known one. The wait then ends when the card's removal
    // is noticed, or after five seconds.
    const DWORD removed = pcsc.waitForChange(cardReader().name, before & ~SCARD_STATE_CHANGED, 5000);
    EXPECT_TRUE(removed & SCARD_STATE_EMPTY);
    EXPECT_EQ(control.present(), false);
    EXPECT_EQ(pcsc.transmit(kSelectApp).substr(0, 3), "rv=");  // the old connection is gone

    ASSERT_TRUE(control.insert()) << control.lastError();
    const DWORD inserted = pcsc.waitForChange(cardReader().name, removed & ~SCARD_STATE_CHANGED, 5000);
    EXPECT_TRUE(inserted & SCARD_STATE_PRESENT);
    EXPECT_EQ(control.present(), true);
}

TEST_F(RealPcscd, ReinsertedCardKeepsItsRetryCounter) {
    ASSERT_EQ(pcsc.connect(cardReader().name), SCARD_S_SUCCESS);
    pcsc.transmit(kSelectApp);
    // 63C2 means a wrong PIN with two tries left. A counter reset by the reinsertion would give
    // 63C2 again below; 63C1 shows that the count went on.
    ASSERT_EQ(pcsc.transmit("00200010089999FFFFFFFFFFFF"), "63C2");
    ASSERT_TRUE(webatm::e2e::pullCard(cardReader()));
    ASSERT_TRUE(webatm::e2e::insertCard(cardReader()));
    // pcscd keeps an exclusive claim of the removed card until its handle is
    // let go.
    pcsc.disconnect();
    ASSERT_EQ(pcsc.connect(cardReader().name), SCARD_S_SUCCESS);
    pcsc.transmit(kSelectApp);
    EXPECT_EQ(pcsc.transmit("00200010089999FFFFFFFFFFFF"), "63C1");
}

TEST_F(RealPcscd, AnotherCardAnswersWithItsOwnData) {
    const std::optional<Profile> other = loadProfile(webatm::e2e::profilePath("other.card"));
    ASSERT_TRUE(other);
    std::string error;
    ASSERT_TRUE(webatm::e2e::putFreshCard(cardReader(), webatm::e2e::profilePath("other.card"), &error)) << error;
    ASSERT_EQ(pcsc.connect(cardReader().name), SCARD_S_SUCCESS);
    pcsc.transmit(kSelectApp);
    pcsc.transmit("00A40200021001");
    // The expected number comes from the profile file itself, so the test holds whatever number
    // that file has.
    EXPECT_EQ(pcsc.transmit("00B2010400"), "0108" + toHex(other->issueNumber) + "9000");
}

TEST_F(RealPcscd, CardWithoutTheApplicationRefusesItsSelect) {
    ASSERT_TRUE(webatm::e2e::putFreshCard(cardReader(), webatm::e2e::profilePath("no-application.card")));
    ASSERT_EQ(pcsc.connect(cardReader().name), SCARD_S_SUCCESS);
    // 6A82 is the status for a file or application that is not found.
    EXPECT_EQ(pcsc.transmit(kSelectApp), "6A82");
}

TEST_F(RealPcscd, ControlSocketReportsTheTacMessagesReceived) {
    const ControlClient control(cardReader().controlSocket);
    ASSERT_EQ(pcsc.connect(cardReader().name), SCARD_S_SUCCESS);
    pcsc.transmit(kSelectApp);
    // The length byte 04 covers 31323334, the ASCII digits 1234; the control socket is expected to
    // report just those four bytes, without header or length.
    const std::string response = pcsc.transmit("00E2108004" "31323334" "00");
    // Two hex digits for a byte: 21 bytes make 42 characters.
    EXPECT_EQ(response.size(), 2u * (19 + 2));  // 19 bytes of data and the status word
    const std::optional<std::vector<Bytes>> messages = control.messages();
    ASSERT_TRUE(messages) << control.lastError();
    EXPECT_EQ(*messages, std::vector<Bytes>{fromText("1234")});
}

TEST_F(RealPcscd, SpareReaderTakesACardOnDemand) {
    // Relies on the spare reader being empty at the start, which SetUp does not arrange; the pull
    // at the end of this test restores it.
    EXPECT_EQ(pcsc.connect(spareReader().name), SCARD_E_NO_SMARTCARD);
    std::string error;
    ASSERT_TRUE(webatm::e2e::insertCard(spareReader(), webatm::e2e::profilePath("other.card"), &error)) << error;
    PcscClient spare;
    // An EXPECT, so that a failure here still reaches the pull below.
    EXPECT_EQ(spare.connect(spareReader().name), SCARD_S_SUCCESS);
    spare.transmit(kSelectApp);
    EXPECT_TRUE(webatm::e2e::pullCard(spareReader(), &error)) << error;
}

TEST_F(RealPcscd, ControlSocketRefusesWhatItCannotDo) {
    const ControlClient control(cardReader().controlSocket);
    EXPECT_EQ(control.request("insert"), "error a card is already in the reader; pull it first");
    EXPECT_EQ(control.request("dance"), "error unknown command: dance");
    EXPECT_EQ(control.request("state now"), "error state takes no argument");
    // The reader is emptied first so that the next insert gets as far as opening the file instead
    // of being refused for the card already there.
    ASSERT_TRUE(control.pull());
    const std::optional<std::string> reply = control.request("insert /nonexistent.card");
    EXPECT_EQ(reply, "error cannot open /nonexistent.card");
    // A failed insert leaves the reader empty.
    EXPECT_EQ(control.present(), false);
}

}  // namespace
}  // namespace cardsim
