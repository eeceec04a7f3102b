// A card pulled at a chosen exchange behind a real pcscd: the exchange it
// was pulled at fails (the driver's read of the answer fails: pcsc-lite says
// SCARD_E_NOT_TRANSACTED), and once pcscd has seen the empty reader every
// further exchange of the handle fails with SCARD_W_REMOVED_CARD. A link
// that drops in order after none or one byte of the answer is no failure to
// pcsc-lite: the exchange succeeds with that short answer.
#include <winscard.h>

#include <gtest/gtest.h>

#include "cardsim/control_client.h"
#include "tests/cardsim/card_test_support.h"
#include "tests/e2e/harness/virtual_reader.h"

namespace cardsim {
namespace {

using webatm::e2e::cardReader;

// SCardTransmit's status for one command given as hex; the answer's length
// into *answerLength when given.
LONG transmit(SCARDHANDLE card, std::string_view command, DWORD* answerLength = nullptr) {
    const Bytes bytes = test::hex(command);
    unsigned char response[272];
    DWORD length = sizeof response;
    const LONG status = SCardTransmit(card, SCARD_PCI_T1, bytes.data(), bytes.size(), nullptr, response, &length);
    if (answerLength) *answerLength = length;
    return status;
}

struct Connected {
    SCARDCONTEXT context = 0;
    SCARDHANDLE card = 0;
    ~Connected() {
        SCardDisconnect(card, SCARD_LEAVE_CARD);
        SCardReleaseContext(context);
    }
};

TEST(RealPcscdPullAfter, ThePulledExchangeFailsAndLaterOnesSeeTheRemoval) {
    std::string error;
    ASSERT_TRUE(webatm::e2e::putFreshCard(cardReader(), webatm::e2e::profilePath("default.card"), &error)) << error;
    SCARDCONTEXT context = 0;
    ASSERT_EQ(SCardEstablishContext(SCARD_SCOPE_SYSTEM, nullptr, nullptr, &context), SCARD_S_SUCCESS);
    SCARDHANDLE card = 0;
    DWORD protocol = 0;
    ASSERT_EQ(SCardConnect(context, cardReader().name.c_str(), SCARD_SHARE_SHARED, SCARD_PROTOCOL_T1, &card,
                           &protocol),
              SCARD_S_SUCCESS);
    const ControlClient control(cardReader().controlSocket);
    ASSERT_TRUE(control.pullAfter(2)) << control.lastError();

    EXPECT_EQ(transmit(card, "00A4040008A00000017295000100"), SCARD_S_SUCCESS);
    EXPECT_EQ(transmit(card, "00A40200021001"), SCARD_E_NOT_TRANSACTED);
    EXPECT_EQ(control.present(), false);
    ASSERT_TRUE(webatm::e2e::waitForCard(cardReader().name, false));
    EXPECT_EQ(transmit(card, "00B2010400"), SCARD_W_REMOVED_CARD);
    const std::optional<std::vector<Bytes>> headers = control.commandHeaders();
    ASSERT_TRUE(headers) << control.lastError();
    EXPECT_EQ(*headers, (std::vector<Bytes>{test::hex("00A40400"), test::hex("00A40200")}));

    SCardDisconnect(card, SCARD_LEAVE_CARD);
    SCardReleaseContext(context);
    EXPECT_TRUE(webatm::e2e::insertCard(cardReader(), &error)) << error;
}

TEST(RealPcscdDropAfter, TheDroppedExchangeSucceedsWithTheShortAnswer) {
    for (unsigned kept : {0u, 1u}) {
        SCOPED_TRACE(::testing::Message() << kept << " answer bytes before the drop");
        std::string error;
        ASSERT_TRUE(webatm::e2e::putFreshCard(cardReader(), webatm::e2e::profilePath("default.card"), &error))
            << error;
        Connected session;
        ASSERT_EQ(SCardEstablishContext(SCARD_SCOPE_SYSTEM, nullptr, nullptr, &session.context), SCARD_S_SUCCESS);
        DWORD protocol = 0;
        ASSERT_EQ(SCardConnect(session.context, cardReader().name.c_str(), SCARD_SHARE_SHARED, SCARD_PROTOCOL_T1,
                               &session.card, &protocol),
                  SCARD_S_SUCCESS);
        const ControlClient control(cardReader().controlSocket);
        ASSERT_TRUE(control.dropAfter(2, kept)) << control.lastError();

        EXPECT_EQ(transmit(session.card, "00A4040008A00000017295000100"), SCARD_S_SUCCESS);
        DWORD length = 99;
        EXPECT_EQ(transmit(session.card, "00A40200021001", &length), SCARD_S_SUCCESS);
        EXPECT_EQ(length, kept);
        EXPECT_EQ(control.present(), false);
    }
    std::string error;
    EXPECT_TRUE(webatm::e2e::putFreshCard(cardReader(), webatm::e2e::profilePath("default.card"), &error)) << error;
}

}  // namespace
}  // namespace cardsim
