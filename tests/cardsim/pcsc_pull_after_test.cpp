// A card pulled at a chosen exchange behind a real pcscd: the exchange it
// was pulled at fails (the driver's read of the answer fails: pcsc-lite says
// SCARD_E_NOT_TRANSACTED), and once pcscd has seen the empty reader every
// further exchange of the handle fails with SCARD_W_REMOVED_CARD.
#include <winscard.h>

#include <gtest/gtest.h>

#include "cardsim/control_client.h"
#include "tests/cardsim/card_test_support.h"
#include "tests/e2e/harness/virtual_reader.h"

namespace cardsim {
namespace {

using webatm::e2e::cardReader;

// SCardTransmit's status for one command given as hex.
LONG transmit(SCARDHANDLE card, std::string_view command) {
    const Bytes bytes = test::hex(command);
    unsigned char response[272];
    DWORD length = sizeof response;
    return SCardTransmit(card, SCARD_PCI_T1, bytes.data(), bytes.size(), nullptr, response, &length);
}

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

}  // namespace
}  // namespace cardsim
