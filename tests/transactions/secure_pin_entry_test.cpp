// Secure PIN entry through the card service's PIN window: VerifyPIN and
// ChangePIN take no PIN from the page, the transactions' checks use the PIN
// typed in the window, and the PIN is in no property.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "card/card_state.h"
#include "card/operations.h"
#include "card/properties.h"
#include "card/result_codes.h"
#include "tests/transactions/transaction_fixture.h"
#include "ui/headless/person.h"
#include "ui/toolkit.h"

namespace webatm::testing {
namespace {

using ui::headless::ControlRecord;
using ui::headless::kPinWindow;
using ui::headless::person;
using ui::headless::PinScript;
using ui::headless::WindowRecord;

constexpr int32_t kWindow = 1;
constexpr int32_t kPinPadElseWindow = 2;
constexpr uint16_t kOk = 0x9000;

const Bytes kVerifyRight = {0x00, 0x20, 0x00, 0x10, 0x08, 0x12, 0x34, 0x56, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};

PinScript typed(std::vector<std::string> fields) { return {PinScript::End::Ok, std::move(fields)}; }
PinScript ending(PinScript::End end) { return {end, {}}; }

class SecurePinEntry : public TransactionTest {
protected:
    void SetUp() override {
        TransactionTest::SetUp();
        g_card.Pin.clear();  // the page gives no PIN
        g_card.PinLength = 0;
        putInteger("bPq", 0x10);
        putInteger("PinEntry", kWindow);
    }

    std::vector<const WindowRecord*> pinWindows() const {
        std::vector<const WindowRecord*> found;
        for (const WindowRecord& w : person().windows()) {
            if (w.name == kPinWindow) found.push_back(&w);
        }
        return found;
    }

    std::vector<Bytes> commandsOfRun() const {
        std::vector<Bytes> commands;
        for (const pcscdouble::Exchange& e : exchangesOfRun()) commands.push_back(e.command);
        return commands;
    }

    // No property a page can read holds the PIN or its block.
    static void expectNoPinInProperties(const std::string& digits) {
        const std::string block = digits + std::string(16 - digits.size(), 'F');
        for (const Property& p : scriptProperties()) {
            if (p.type != PropertyType::Text) continue;
            const std::string value(p.getText());
            EXPECT_EQ(value.find(block), std::string::npos) << p.name;
            if (std::string(p.name) == "Pin" || std::string(p.name) == "baBuf") EXPECT_EQ(value, "") << p.name;
        }
    }
};

// What the person does in the window decides the method's result; the
// window's own outcomes send nothing.
TEST_F(SecurePinEntry, VerifyPinTakesThePinInTheWindow) {
    struct Case {
        const char* what;
        PinScript script;
        int64_t result;
        int32_t sw12;
        bool sent;
    };
    const Case cases[] = {
        {"right", typed({"123456"}), 0, kOk, true},
        {"wrong", typed({"999999"}), 0, 0x63C2, true},
        {"letters dropped", typed({"12a3b4x56"}), 0, kOk, true},
        {"cancel", ending(PinScript::End::Cancel), kResultPluginError, kErrPinEntryCancelled, false},
        {"time-out", ending(PinScript::End::Nothing), kResultPluginError, kErrPinEntryTimedOut, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        person().addPinScript(c.script);
        const double before = ui::headless::virtualNow();
        EXPECT_EQ(run(card_VerifyPIN), c.result);
        EXPECT_EQ(g_card.uiSW12, c.sw12);
        EXPECT_EQ(exchangesOfRun().size(), c.sent ? 1u : 0u);
        if (c.sent) EXPECT_EQ(commandsOfRun()[0][3], 0x10) << "the reference from bPq";
        if (c.sw12 == kErrPinEntryTimedOut) EXPECT_GE(ui::headless::virtualNow() - before, 60.0);
        expectNoPinInProperties("123456");
        EXPECT_EQ(g_card.enteredPin.empty(), c.sw12 != kOk) << "only a PIN the card accepted is kept";
    }
}

// Titled, with the allowed host and the question; masked field of at most
// 12 digits that never shows its digits; the keyboard taken.
TEST_F(SecurePinEntry, TheWindowShowsTheHostAndTheQuestionAndHidesTheDigits) {
    person().addPinScript(typed({"1234567890123"}));  // one digit too many: dropped
    EXPECT_EQ(run(card_VerifyPIN), 0);
    ASSERT_EQ(pinWindows().size(), 1u);
    const WindowRecord& w = *pinWindows()[0];
    EXPECT_EQ(w.title, "驗證晶片卡密碼");
    EXPECT_EQ(w.style, ui::WindowStyle::TitledOnly);
    EXPECT_TRUE(w.takesKeyboard);
    EXPECT_TRUE(w.hidden);
    EXPECT_EQ(w.findLast("site")->text, "網站：webatm.bank.example");
    EXPECT_EQ(w.findLast("question")->text, "驗證晶片卡密碼");
    EXPECT_EQ(w.findLast("rule")->text, "請輸入 6 至 12 位數字");
    bool sawTwelve = false;
    for (std::size_t i = 0; i < w.snapshots.size(); ++i) {
        const ControlRecord* field = w.find("pin1", i);
        ASSERT_NE(field, nullptr);
        EXPECT_EQ(field->kind, ControlRecord::Kind::PinField);
        EXPECT_EQ(field->text, "");
        EXPECT_EQ(field->maxDigits, 12u);
        EXPECT_TRUE(field->focused);
        sawTwelve = sawTwelve || field->digitCount == 12;
    }
    EXPECT_TRUE(sawTwelve);
    EXPECT_EQ(w.findLast("pin1")->digitCount, 0u) << "the digits are taken out of the field";
    // 123456789012 is no PIN of this card.
    EXPECT_EQ(g_card.uiSW12, 0x63C2);
}

// A PIN shorter than the card allows is not sent: the window says why and
// waits; this person then cancels.
TEST_F(SecurePinEntry, TooShortAPinStaysInTheWindow) {
    person().addPinScript(typed({"12345"}));
    EXPECT_EQ(run(card_VerifyPIN), kResultPluginError);
    EXPECT_EQ(g_card.uiSW12, kErrPinEntryCancelled);
    EXPECT_TRUE(exchangesOfRun().empty());
    EXPECT_EQ(pinWindows().at(0)->findLast("message")->text, "請輸入 6 至 12 位數字");
}

// The change: old PIN verified, then the new one written; the card's PIN is
// the new one afterwards.
TEST_F(SecurePinEntry, ChangePinAsksTheOldPinAndTheNewOneTwice) {
    person().addPinScript(typed({"123456", "65432198", "65432198"}));
    EXPECT_EQ(run(card_ChangePIN), 0);
    EXPECT_EQ(g_card.uiSW12, kOk);
    const std::vector<Bytes> commands = commandsOfRun();
    ASSERT_EQ(commands.size(), 3u);
    EXPECT_EQ(commands[0], kVerifyRight);
    EXPECT_EQ(commands[1], (Bytes{0x00, 0xA4, 0x02, 0x00, 0x02, 0x00, 0xC2}));
    EXPECT_EQ(commands[2], (Bytes{0x00, 0xD2, 0x01, 0x04, 0x08, 0x65, 0x43, 0x21, 0x98, 0xFF, 0xFF, 0xFF, 0xFF}));
    const WindowRecord& w = *pinWindows().at(0);
    EXPECT_EQ(w.title, "變更晶片卡密碼");
    for (const char* field : {"pin1", "pin2", "pin3"}) EXPECT_NE(w.findLast(field), nullptr) << field;
    expectNoPinInProperties("65432198");

    person().addPinScript(typed({"65432198"}));
    EXPECT_EQ(run(card_VerifyPIN), 0);
    EXPECT_EQ(g_card.uiSW12, kOk);
}

TEST_F(SecurePinEntry, ChangePinWritesNothingUnlessTheOldPinVerifiesAndTheNewOnesAgree) {
    person().addPinScript(typed({"999999", "654321", "654321"}));
    EXPECT_EQ(run(card_ChangePIN), 0);
    EXPECT_EQ(g_card.uiSW12, 0x63C2);
    EXPECT_EQ(commandsOfRun().size(), 1u) << "the VERIFY alone";

    person().addPinScript(typed({"123456", "654321", "654329"}));  // then cancel
    EXPECT_EQ(run(card_ChangePIN), kResultPluginError);
    EXPECT_EQ(g_card.uiSW12, kErrPinEntryCancelled);
    EXPECT_TRUE(exchangesOfRun().empty());
    EXPECT_EQ(pinWindows().back()->findLast("message")->text, "兩次輸入的新密碼不一致，請重新輸入");
}

// The transfer's checks, the second one after the card was put back, use
// the PIN typed once in the window.
TEST_F(SecurePinEntry, TransferVerifiesThePinOfTheWindowTwice) {
    person().addPinScript(typed({"123456"}));
    ASSERT_EQ(run(card_VerifyPIN), 0);
    ASSERT_EQ(g_card.uiSW12, kOk);
    personPullsAndReinserts();
    personConfirms();
    EXPECT_EQ(run(card_FiscCardTransfer), 0);
    EXPECT_EQ(g_card.uiSW12, kOk);
    EXPECT_EQ(tacCommandsOfRun().size(), 1u);
    int verifies = 0;
    for (const Bytes& c : commandsOfRun()) verifies += c == kVerifyRight;
    EXPECT_EQ(verifies, 2);
    EXPECT_EQ(pinWindows().size(), 1u);
    expectNoPinInProperties("123456");

    int64_t ignored = 0;
    card_DisConnectCard(&ignored);
    EXPECT_TRUE(g_card.enteredPin.empty());
}

// A transaction with no PIN typed yet asks for it; a refused one is not
// kept, so the next check asks again.
TEST_F(SecurePinEntry, TransactionAsksInTheWindowWhenNoPinIsKept) {
    person().addPinScript(typed({"999999"}));
    EXPECT_EQ(run(card_FiscCardInquiry), 0);
    EXPECT_EQ(g_card.uiSW12, kErrPinRefused);
    EXPECT_TRUE(g_card.enteredPin.empty());

    person().addPinScript(ending(PinScript::End::Cancel));
    EXPECT_EQ(run(card_FiscCardInquiry), kResultPluginError);
    EXPECT_EQ(g_card.uiSW12, kErrPinEntryCancelled);

    person().addPinScript(typed({"123456"}));
    EXPECT_EQ(run(card_FiscCardInquiry), 0);
    EXPECT_EQ(g_card.uiSW12, kOk);
    EXPECT_EQ(pinWindows().size(), 3u);
}

TEST_F(SecurePinEntry, UnknownPinEntryIsRefusedBeforeAnything) {
    putInteger("PinEntry", 3);
    for (Operation operation : {card_VerifyPIN, card_ChangePIN, card_FiscCardInquiry}) {
        EXPECT_EQ(run(operation), kResultPluginError);
        EXPECT_EQ(g_card.uiSW12, kErrPinEntryMode);
        EXPECT_TRUE(exchangesOfRun().empty());
    }
    EXPECT_TRUE(pinWindows().empty());
}

// A reader with no PIN pad of its own: the window.
TEST_F(SecurePinEntry, PinPadChoiceWithoutAPadTakesTheWindow) {
    putInteger("PinEntry", kPinPadElseWindow);
    person().addPinScript(typed({"123456"}));
    EXPECT_EQ(run(card_VerifyPIN), 0);
    EXPECT_EQ(g_card.uiSW12, kOk);
    EXPECT_EQ(pinWindows().size(), 1u);
}

TEST_F(SecurePinEntry, NoWindowHereAsksNothing) {
    ASSERT_EQ(ui::selectBackend(ui::Backend::NoWindows), ui::Backend::NoWindows);
    EXPECT_EQ(run(card_VerifyPIN), kResultPluginError);
    EXPECT_EQ(g_card.uiSW12, kErrPinWindowCannotOpen);
    EXPECT_TRUE(exchangesOfRun().empty());
    ui::selectBackend(ui::Backend::Headless);
}

}  // namespace
}  // namespace webatm::testing
