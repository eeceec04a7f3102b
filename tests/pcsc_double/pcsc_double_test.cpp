// The PC/SC test double behaves as pcsc-lite does where the plug-in and the
// presence check rely on it.
#include <gtest/gtest.h>
#include <reader.h>
#include <winscard.h>

#include <chrono>
#include <cstring>
#include <thread>

#include "tests/pcsc_double/pcsc_double.h"

namespace {

// An array rather than a pointer, so that sizeof gives 16, the 15 characters and the NUL; the
// reader list test steps over the first name with it.
constexpr char kReader[] = "Double Reader 0";

// Each test starts with one empty reader and a fresh context. The tests leave handles and contexts
// open, as the reset in TearDown drops them together with hooks, faults and limits.
class PcscDouble : public ::testing::Test {
protected:
    SCARDCONTEXT context_ = 0;
    void SetUp() override {
        // Has to come before the context is established, since reset() also forgets contexts.
        pcscdouble::reset();
        pcscdouble::addReader(kReader);
        ASSERT_EQ(SCardEstablishContext(SCARD_SCOPE_USER, nullptr, nullptr, &context_), SCARD_S_SUCCESS);
    }
    void TearDown() override { pcscdouble::reset(); }

    // The card knows just the command that transmit() sends and answers it with 8 data bytes and
    // 90 00, 10 bytes in all. Static, so that a thread's lambda can call it without capturing the
    // fixture.
    static void insert() {
        pcscdouble::insertCard(kReader, pcscdouble::scriptedCard({{{0x00, 0x86, 0x00, 0x00, 0x08},
                                                                   {1, 2, 3, 4, 5, 6, 7, 8, 0x90, 0x00}}}));
    }
    LONG connect(SCARDHANDLE* card, DWORD share = SCARD_SHARE_EXCLUSIVE) {
        DWORD protocol = 0;
        return SCardConnect(context_, kReader, share, SCARD_PROTOCOL_T1, card, &protocol);
    }
    // length goes in as the room offered and comes back as the response's length, so tests set it
    // again before another transmit. It must not exceed the 300 bytes of the local buffer; a
    // smaller value plays a short buffer.
    static LONG transmit(SCARDHANDLE card, DWORD* length) {
        static const BYTE command[] = {0x00, 0x86, 0x00, 0x00, 0x08};
        BYTE response[300];
        return SCardTransmit(card, SCARD_PCI_T1, command, sizeof command, nullptr, response, length);
    }
    // Hands back the whole record so that a test can feed its event state into the next query; the
    // call's own result goes out through status.
    SCARD_READERSTATE query(DWORD current, DWORD timeout, LONG* status) {
        SCARD_READERSTATE state{};
        state.szReader = kReader;
        state.dwCurrentState = current;
        *status = SCardGetStatusChange(context_, timeout, &state, 1);
        return state;
    }
};

TEST_F(PcscDouble, UnawareQueryAnswersAtOnceWithTheState) {
    LONG status = 0;
    // With INFINITE, a double that waited here would hang the test instead of failing an
    // expectation.
    SCARD_READERSTATE state = query(SCARD_STATE_UNAWARE, INFINITE, &status);
    EXPECT_EQ(status, SCARD_S_SUCCESS);
    // The upper 16 bits hold the event counter, so the flags are compared without them.
    EXPECT_EQ(state.dwEventState & 0xFFFF, static_cast<DWORD>(SCARD_STATE_EMPTY | SCARD_STATE_CHANGED));
    insert();
    state = query(SCARD_STATE_UNAWARE, INFINITE, &status);
    EXPECT_EQ(state.dwEventState & 0xFFFF, static_cast<DWORD>(SCARD_STATE_PRESENT | SCARD_STATE_CHANGED));
    EXPECT_EQ(state.dwEventState >> 16, 1u) << "event counter: one insertion";
    EXPECT_EQ(state.cbAtr, pcscdouble::defaultAtr().size());
    EXPECT_EQ(0, std::memcmp(state.rgbAtr, pcscdouble::defaultAtr().data(), state.cbAtr));

    SCARDHANDLE card = 0;
    // connect() asks for exclusive access by default, which the next query must show in the
    // reader's state.
    ASSERT_EQ(connect(&card), SCARD_S_SUCCESS);
    state = query(SCARD_STATE_UNAWARE, 0, &status);
    EXPECT_TRUE(state.dwEventState & SCARD_STATE_EXCLUSIVE);
}

TEST_F(PcscDouble, UnknownReader) {
    SCARD_READERSTATE state{};
    state.szReader = "Nowhere";
    // A value set beforehand, so that a record the call wrote to can be told from one it left
    // alone.
    state.dwEventState = SCARD_STATE_PRESENT;
    EXPECT_EQ(SCardGetStatusChange(context_, 0, &state, 1), SCARD_E_UNKNOWN_READER);
    EXPECT_EQ(state.dwEventState, static_cast<DWORD>(SCARD_STATE_PRESENT)) << "the record is not touched";
    SCARDHANDLE card = 0;
    DWORD protocol = 0;
    EXPECT_EQ(SCardConnect(context_, "Nowhere", SCARD_SHARE_SHARED, SCARD_PROTOCOL_T1, &card, &protocol),
              SCARD_E_UNKNOWN_READER);
}

TEST_F(PcscDouble, AKnownStateWaitsForAChangeOrTheTimeOut) {
    LONG status = 0;
    // The state just reported becomes the known state of the next query. SCARD_STATE_CHANGED is
    // taken off because it describes the answer, not the reader.
    const DWORD empty = query(SCARD_STATE_UNAWARE, 0, &status).dwEventState & ~SCARD_STATE_CHANGED;
    query(empty, 50, &status);
    EXPECT_EQ(status, SCARD_E_TIMEOUT);

    std::thread inserter([] {
        // The pause lets the query below start waiting first. If the insertion still wins the
        // race, the known state already differs and the query returns at once with the same
        // result.
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        insert();
    });
    const SCARD_READERSTATE state = query(empty, INFINITE, &status);
    // Joined before the checks, as destroying a thread that is still joinable would end the
    // process.
    inserter.join();
    EXPECT_EQ(status, SCARD_S_SUCCESS);
    EXPECT_TRUE(state.dwEventState & SCARD_STATE_PRESENT);
    EXPECT_TRUE(state.dwEventState & SCARD_STATE_CHANGED);
}

TEST_F(PcscDouble, CancelAndWaitLimitEndAnInfiniteWait) {
    LONG status = 0;
    const DWORD empty = query(SCARD_STATE_UNAWARE, 0, &status).dwEventState & ~SCARD_STATE_CHANGED;
    std::thread canceller([this] {
        // The order is not critical here either: a cancel that arrives before the wait is kept for
        // it.
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        SCardCancel(context_);
    });
    query(empty, INFINITE, &status);
    canceller.join();
    EXPECT_EQ(status, SCARD_E_CANCELLED);
    // One that comes before the wait, once: it ends the next wait only.
    ASSERT_EQ(SCardCancel(context_), SCARD_S_SUCCESS);
    query(empty, INFINITE, &status);
    EXPECT_EQ(status, SCARD_E_CANCELLED);
    // A finite time-out, so that a cancel that is wrongly still pending shows up as the wrong
    // status.
    query(empty, 20, &status);
    EXPECT_EQ(status, SCARD_E_TIMEOUT);

    // Shortens even an INFINITE wait, which then ends as an ordinary time-out after about 30 ms.
    pcscdouble::setWaitLimitMs(30);
    query(empty, INFINITE, &status);
    EXPECT_EQ(status, SCARD_E_TIMEOUT);
}

TEST_F(PcscDouble, ConnectionRules) {
    SCARDHANDLE card = 0;
    EXPECT_EQ(connect(&card), SCARD_E_NO_SMARTCARD);
    insert();
    DWORD protocol = 0;
    EXPECT_EQ(SCardConnect(context_, kReader, SCARD_SHARE_SHARED, SCARD_PROTOCOL_T0, &card, &protocol),
              SCARD_E_PROTO_MISMATCH);
    ASSERT_EQ(connect(&card, SCARD_SHARE_SHARED), SCARD_S_SUCCESS);
    SCARDHANDLE second = 0;
    // Two shared connections may exist side by side; the exclusive request after them is refused
    // because they are open.
    EXPECT_EQ(connect(&second, SCARD_SHARE_SHARED), SCARD_S_SUCCESS);
    EXPECT_EQ(connect(&second, SCARD_SHARE_EXCLUSIVE), SCARD_E_SHARING_VIOLATION);
    EXPECT_EQ(SCardDisconnect(card, SCARD_LEAVE_CARD), SCARD_S_SUCCESS);
    DWORD length = 300;
    EXPECT_EQ(transmit(card, &length), SCARD_E_INVALID_HANDLE) << "after disconnect";
    // The second connection was not disconnected, so its handle becomes invalid through the
    // release of its context alone.
    EXPECT_EQ(SCardReleaseContext(context_), SCARD_S_SUCCESS);
    EXPECT_EQ(transmit(second, &length), SCARD_E_INVALID_HANDLE) << "after the context's release";
    EXPECT_EQ(SCardIsValidContext(context_), SCARD_E_INVALID_HANDLE);
}

TEST_F(PcscDouble, RemovedCardUntilReconnect) {
    insert();
    SCARDHANDLE card = 0;
    ASSERT_EQ(connect(&card), SCARD_S_SUCCESS);
    DWORD length = 300;
    ASSERT_EQ(transmit(card, &length), SCARD_S_SUCCESS);
    EXPECT_EQ(length, 10u);
    pcscdouble::removeCard(kReader);
    EXPECT_EQ(transmit(card, &length), SCARD_W_REMOVED_CARD);
    DWORD protocol = 0;
    // The reconnection fails while the reader is empty but does not use up the handle: the same
    // one is reconnected below once a card is in.
    EXPECT_EQ(SCardReconnect(card, SCARD_SHARE_SHARED, SCARD_PROTOCOL_T1, SCARD_LEAVE_CARD, &protocol),
              SCARD_E_NO_SMARTCARD);
    insert();
    EXPECT_EQ(transmit(card, &length), SCARD_W_REMOVED_CARD) << "a new card needs a reconnection";
    EXPECT_EQ(SCardReconnect(card, SCARD_SHARE_SHARED, SCARD_PROTOCOL_T1, SCARD_LEAVE_CARD, &protocol),
              SCARD_S_SUCCESS);
    EXPECT_EQ(protocol, static_cast<DWORD>(SCARD_PROTOCOL_T1));
    length = 300;
    EXPECT_EQ(transmit(card, &length), SCARD_S_SUCCESS);
}

TEST_F(PcscDouble, BuffersTooSmallAndAutoAllocation) {
    pcscdouble::addReader("Double Reader 1");
    DWORD length = 0;
    EXPECT_EQ(SCardListReaders(context_, nullptr, nullptr, &length), SCARD_S_SUCCESS);
    // Each name takes 16 bytes with its NUL and one more NUL ends the list: 2 * 16 + 1 = 33.
    EXPECT_EQ(length, sizeof "Double Reader 0" * 2 + 1);
    char small[10];
    length = sizeof small;
    EXPECT_EQ(SCardListReaders(context_, nullptr, small, &length), SCARD_E_INSUFFICIENT_BUFFER);
    char* list = nullptr;
    length = SCARD_AUTOALLOCATE;
    // With SCARD_AUTOALLOCATE the buffer argument is really the address of a pointer, hence the
    // cast. The list is then allocated for the caller, who gives it back with SCardFreeMemory.
    ASSERT_EQ(SCardListReaders(context_, nullptr, reinterpret_cast<char*>(&list), &length), SCARD_S_SUCCESS);
    EXPECT_STREQ(list, kReader);
    EXPECT_STREQ(list + sizeof kReader, "Double Reader 1");
    EXPECT_EQ(SCardFreeMemory(context_, list), SCARD_S_SUCCESS);

    insert();
    SCARDHANDLE card = 0;
    ASSERT_EQ(connect(&card), SCARD_S_SUCCESS);
    // One byte less than the 10-byte response; the call must fail and still report the 10 bytes
    // needed.
    length = 9;
    EXPECT_EQ(transmit(card, &length), SCARD_E_INSUFFICIENT_BUFFER);
    EXPECT_EQ(length, 10u);

    // Both readers have to go, since one left over would still give a list.
    pcscdouble::removeReader(kReader);
    pcscdouble::removeReader("Double Reader 1");
    length = 0;
    EXPECT_EQ(SCardListReaders(context_, nullptr, nullptr, &length), SCARD_E_NO_READERS_AVAILABLE);
}

TEST_F(PcscDouble, InjectedFaultsAndLogs) {
    insert();
    SCARDHANDLE card = 0;
    ASSERT_EQ(connect(&card), SCARD_S_SUCCESS);
    pcscdouble::failCall("SCardTransmit", 2, SCARD_E_COMM_DATA_LOST);
    // Both countdowns run side by side, and a call failed by one fault still counts for the other:
    // the two transmits are calls 1 and 2, the validity checks 3, 4 and 5, so the second check
    // fails.
    pcscdouble::failCall("*", 4, SCARD_F_INTERNAL_ERROR);
    DWORD length = 300;
    EXPECT_EQ(transmit(card, &length), SCARD_S_SUCCESS);
    length = 300;
    EXPECT_EQ(transmit(card, &length), SCARD_E_COMM_DATA_LOST);
    EXPECT_EQ(SCardIsValidContext(context_), SCARD_S_SUCCESS);
    EXPECT_EQ(SCardIsValidContext(context_), SCARD_F_INTERNAL_ERROR);
    EXPECT_EQ(SCardIsValidContext(context_), SCARD_S_SUCCESS) << "a fault fires once";

    const auto exchanges = pcscdouble::exchanges();
    // The failed transmit is logged too, with its command and an empty response, just as the
    // failed validity check is among the three counted below.
    ASSERT_EQ(exchanges.size(), 2u);
    EXPECT_EQ(exchanges[0].command, (pcscdouble::Bytes{0x00, 0x86, 0x00, 0x00, 0x08}));
    EXPECT_EQ(exchanges[0].response.size(), 10u);
    EXPECT_TRUE(exchanges[1].response.empty());
    EXPECT_EQ(exchanges[1].status, SCARD_E_COMM_DATA_LOST);
    EXPECT_EQ(pcscdouble::callsOf("SCardIsValidContext").size(), 3u);
    EXPECT_NE(pcscdouble::trace().find("> 00 86 00 00 08"), std::string::npos);
}

TEST_F(PcscDouble, HookBeforeTransmitCanPullTheCard) {
    insert();
    SCARDHANDLE card = 0;
    ASSERT_EQ(connect(&card), SCARD_S_SUCCESS);
    // The hook pulls the card just before the second transmit goes on, so that transmit already
    // finds it gone although the connection was good a moment earlier.
    pcscdouble::setBeforeTransmit([](int number) {
        if (number == 2) pcscdouble::removeCard(kReader);
    });
    DWORD length = 300;
    EXPECT_EQ(transmit(card, &length), SCARD_S_SUCCESS);
    length = 300;
    EXPECT_EQ(transmit(card, &length), SCARD_W_REMOVED_CARD);
}

TEST_F(PcscDouble, Attributes) {
    insert();
    SCARDHANDLE card = 0;
    ASSERT_EQ(connect(&card), SCARD_S_SUCCESS);
    BYTE value[64];
    DWORD length = sizeof value;
    EXPECT_EQ(SCardGetAttrib(card, SCARD_ATTR_ATR_STRING, value, &length), SCARD_S_SUCCESS);
    EXPECT_EQ(length, pcscdouble::defaultAtr().size());
    // Less than the 12 bytes of the ATR, so the value does not fit.
    length = 2;
    EXPECT_EQ(SCardGetAttrib(card, SCARD_ATTR_ATR_STRING, value, &length), SCARD_E_INSUFFICIENT_BUFFER);
    length = sizeof value;
    EXPECT_EQ(SCardGetAttrib(card, SCARD_ATTR_MAXINPUT, value, &length), SCARD_E_UNSUPPORTED_FEATURE);
    // 265 bytes would easily hold the ATR; the refusal comes from the size offered, not from the
    // value.
    BYTE large[MAX_BUFFER_SIZE + 1];
    length = sizeof large;
    EXPECT_EQ(SCardGetAttrib(card, SCARD_ATTR_ATR_STRING, large, &length), SCARD_E_INSUFFICIENT_BUFFER)
        << "more than pcsc-lite's MAX_BUFFER_SIZE offered";
    // Set while the card is connected: the attribute refused above is now answered through the
    // same handle, with the two bytes given here.
    pcscdouble::setAttribute(kReader, SCARD_ATTR_MAXINPUT, {0x01, 0x02});
    length = sizeof value;
    EXPECT_EQ(SCardGetAttrib(card, SCARD_ATTR_MAXINPUT, value, &length), SCARD_S_SUCCESS);
    EXPECT_EQ(length, 2u);
}

}  // namespace
