// A page that chose the reader's PIN pad (PinEntry 2), through the real
// pcscd with the emulated PIN-pad reader: each way an entry on the pad ends
// reaches the page as the method's result and uiSW12, a PIN the card
// refuses at a transaction's check stops it before the card signs, and no
// property the page can read holds the PIN.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "card/card_state.h"
#include "card/operations.h"
#include "card/properties.h"
#include "card/result_codes.h"
#include "cardsim/control_client.h"
#include "tests/e2e_pinpad/pad_fixture.h"
#include "tests/transactions/valid_inputs.h"

namespace webatm::test {
namespace {

constexpr int32_t kPinPadElseWindow = 2;
constexpr char kPin[] = "135790";  // wrong-pin.card's: it occurs nowhere else on the card

class PinEntryOnThePad : public PadThroughPcscd {
protected:
    const char* profile() const override { return "wrong-pin.card"; }

    void SetUp() override {
        PadThroughPcscd::SetUp();
        findProperty("PinEntry")->putInteger(kPinPadElseWindow);
        findProperty("bPq")->putInteger(0x10);
    }

    // Neither the PIN nor its block is in any text property.
    static void expectNoPinInProperties() {
        const std::string block = kPin + std::string(10, 'F');
        for (const Property& p : scriptProperties()) {
            if (!p.getText) continue;
            const std::string value(p.getText());
            EXPECT_EQ(value.find(kPin), std::string::npos) << p.name;
            EXPECT_EQ(value.find(block), std::string::npos) << p.name;
        }
    }
};

TEST_F(PinEntryOnThePad, VerifyPinEndsAsThePadOrTheCardSays) {
    for (const PadEntryCase& c : padEntryCases(kPin)) {
        SCOPED_TRACE(c.digits + " " + c.endKey);
        person_.enters(c.digits, c.endKey);
        EXPECT_EQ(run(card_VerifyPIN), c.result);
        EXPECT_EQ(g_card.uiSW12, c.sw12);
    }
    expectNoPinInProperties();
}

TEST_F(PinEntryOnThePad, RefusedPinStopsTheTransactionBeforeTheCardSigns) {
    for (const auto& [name, value] : webatm::testing::kValidTransactionInputs) findProperty(name)->putText(value);
    findProperty("curAccntIndex")->putInteger(1);
    const cardsim::ControlClient card(padReader().controlSocket);

    person_.enters("999999");
    EXPECT_EQ(run(card_FiscCardInquiry), 0) << "a transaction gives 0 for a refused PIN";
    EXPECT_EQ(g_card.uiSW12, kErrPinRefused);
    EXPECT_EQ(card.messages().value_or(std::vector<cardsim::Bytes>(1)).size(), 0u) << "the card signed";

    person_.enters(kPin);
    EXPECT_EQ(run(card_FiscCardInquiry), 0);
    EXPECT_EQ(g_card.uiSW12, 0x9000);
    EXPECT_EQ(card.messages().value_or(std::vector<cardsim::Bytes>{}).size(), 1u);
    expectNoPinInProperties();
}

}  // namespace
}  // namespace webatm::test
