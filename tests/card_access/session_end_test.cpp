// What a session leaves behind: ConnectReader keeps a context that still
// works instead of piling up new ones, the PIN is wiped (every byte) when
// the session ends, and releaseCardSession, for the unloading plug-in and
// the ending host, lets the card go as it is and releases the context.
#include <winscard.h>

#include <algorithm>
#include <functional>

#include "card/session_end.h"
#include "tests/card_access/card_access_fixture.h"

namespace webatm::test {
namespace {

using SessionEnd = CardAccess;

std::size_t callCount(std::string_view function) { return pcscdouble::callsOf(function).size(); }

template <class Bytes>
bool allZero(const Bytes& bytes) {
    const auto* begin = reinterpret_cast<const unsigned char*>(&bytes);
    return std::all_of(begin, begin + sizeof bytes, [](unsigned char b) { return b == 0; });
}

struct ContextCase {
    const char* what;
    std::function<void()> before;  // after a first ConnectReader
    std::size_t established;       // SCardEstablishContext calls of the second ConnectReader
    std::size_t released;          // SCardReleaseContext calls of the second ConnectReader
};

TEST_F(SessionEnd, ConnectReaderKeepsAContextThatStillWorks) {
    const ContextCase cases[] = {
        {"the context still valid", [] {}, 0, 0},
        {"released by DisConnectReader", [] { run(card_DisConnectReader); }, 1, 1},
        {"lost behind the plug-in's back", [] { SCardReleaseContext(g_card.hContext); }, 1, 1},
    };
    for (const ContextCase& c : cases) {
        SCOPED_TRACE(c.what);
        pcscdouble::reset();
        pcscdouble::addReader(kReader);
        resetCardState();
        ASSERT_EQ(run(card_ConnectReader), 0);
        const SCARDCONTEXT first = g_card.hContext;
        c.before();
        const std::size_t established = callCount("SCardEstablishContext");
        const std::size_t released = callCount("SCardReleaseContext");
        EXPECT_EQ(run(card_ConnectReader), 0);
        EXPECT_EQ(callCount("SCardEstablishContext") - established, c.established);
        EXPECT_EQ(callCount("SCardReleaseContext") - released, c.released);
        EXPECT_EQ(g_card.hContext == first, c.established == 0);
        EXPECT_EQ(SCardIsValidContext(g_card.hContext), SCARD_S_SUCCESS);
    }
}

TEST_F(SessionEnd, ManyCallsHoldOneContext) {
    for (int call = 0; call < 400; ++call) ASSERT_EQ(run(card_ConnectReader), 0) << call;
    EXPECT_EQ(callCount("SCardEstablishContext"), 1u);
}

TEST_F(SessionEnd, EndingTheSessionWipesThePin) {
    const std::pair<const char*, void (*)(int64_t*)> endings[] = {
        {"DisConnectCard", card_DisConnectCard},
        {"DisConnectReader", card_DisConnectReader},
    };
    for (const auto& [name, end] : endings) {
        SCOPED_TRACE(name);
        resetCardState();
        pcscdouble::reset();
        pcscdouble::addReader(kReader);
        insertProfile("default.card");
        connect();
        g_card.Pin = "123456FFFFFFFFFF";
        g_card.baBuf = "123456FFFFFFFFFF";
        g_card.bPq = 16;
        ASSERT_EQ(run(card_VerifyPIN), 0);
        ASSERT_EQ(g_card.uiSW12, 36864);
        int64_t result = 0;
        end(&result);
        EXPECT_TRUE(allZero(g_card.Pin)) << "every byte of Pin";
        EXPECT_TRUE(allZero(g_card.baBuf)) << "every byte of baBuf";
        EXPECT_TRUE(allZero(g_card.SendBuffer)) << "the VERIFY that carried it";
    }
}

TEST_F(SessionEnd, ReleasingTheSessionLetsTheCardGoAsItIs) {
    insertProfile("default.card");
    connect();
    g_card.iDisConnectType = SCARD_UNPOWER_CARD;  // the page's choice is not the unloading's
    g_card.Pin = "123456FFFFFFFFFF";
    const SCARDCONTEXT context = g_card.hContext;
    releaseCardSession();
    ASSERT_EQ(callCount("SCardDisconnect"), 1u);
    EXPECT_EQ(pcscdouble::lastArguments().disconnectDisposition, static_cast<unsigned long>(SCARD_LEAVE_CARD));
    EXPECT_EQ(SCardIsValidContext(context), SCARD_E_INVALID_HANDLE) << "released";
    EXPECT_EQ(g_card.hCard, 0);
    EXPECT_EQ(g_card.hContext, 0);
    EXPECT_TRUE(allZero(g_card.Pin));

    releaseCardSession();  // nothing held: nothing to do
    EXPECT_EQ(callCount("SCardDisconnect"), 1u);
}

}  // namespace
}  // namespace webatm::test
