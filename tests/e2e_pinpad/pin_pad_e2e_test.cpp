// The card layer's PIN pad through the real pcscd: the emulated PIN-pad
// reader is a reader driver pcscd loaded, the emulated card is in it, and
// the person's keys reach it through its key socket.
#include <gtest/gtest.h>
#include <reader.h>
#include <winscard.h>

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "card/pin_pad.h"
#include "card/result_codes.h"
#include "tests/e2e_pinpad/pad_fixture.h"
#include "ui/headless/person.h"

namespace webatm::test {
namespace {

TEST_F(PadThroughPcscd, FeatureListIsReadThroughSCardControl) {
    unsigned char list[64];
    DWORD length = 0;
    ASSERT_EQ(SCardControl(g_card.hCard, CM_IOCTL_GET_FEATURE_REQUEST, nullptr, 0, list, sizeof list, &length),
              SCARD_S_SUCCESS);
    std::vector<unsigned char> tags;
    for (DWORD at = 0; at + 2 <= length; at += 2 + list[at + 1]) tags.push_back(list[at]);
    EXPECT_EQ(tags, (std::vector<unsigned char>{FEATURE_VERIFY_PIN_DIRECT, FEATURE_MODIFY_PIN_DIRECT}));
    EXPECT_TRUE(readerHasPinPad());
    EXPECT_TRUE(readerChangesPinOnPad());
}

TEST_F(PadThroughPcscd, VirtualReaderHasNoPad) {
    int64_t ignored = 0;
    card_DisConnectCard(&ignored);
    g_card.baReaderName = "Virtual PCD 00 00";
    ASSERT_EQ(run(card_ConnectCard), 0);
    // Its driver has no feature list; the card layer takes that as its answer.
    unsigned char list[64];
    DWORD length = 0;
    EXPECT_EQ(SCardControl(g_card.hCard, CM_IOCTL_GET_FEATURE_REQUEST, nullptr, 0, list, sizeof list, &length),
              SCARD_E_UNSUPPORTED_FEATURE);
    EXPECT_FALSE(readerHasPinPad());
    EXPECT_FALSE(readerChangesPinOnPad());
}

TEST_F(PadThroughPcscd, VerifyOnThePad) {
    for (const PadEntryCase& c : padEntryCases("123456")) {
        SCOPED_TRACE(c.digits + " " + c.endKey);
        person_.enters(c.digits, c.endKey);
        EXPECT_EQ(asMethod(verifyPinOnPad(0x10)), std::make_pair(c.result, c.sw12));
    }
}

TEST_F(PadThroughPcscd, ChangeOnThePadChangesTheCardsPin) {
    person_.enters("123456");
    person_.enters("24681357");
    person_.enters("24681357");
    EXPECT_EQ(asMethod(changePinOnPad()), std::make_pair(int64_t{0}, int32_t{0x9000}));

    person_.enters("123456");
    EXPECT_EQ(asMethod(verifyPinOnPad(0x10)), std::make_pair(int64_t{0}, int32_t{0x63C2})) << "the old PIN is gone";
    person_.enters("24681357");
    EXPECT_EQ(asMethod(verifyPinOnPad(0x10)), std::make_pair(int64_t{0}, int32_t{0x9000}));
    // The page's own PIN block of the new PIN, straight to the card.
    g_card.baBuf = "24681357FFFFFFFF";
    g_card.bPq = 0x10;
    EXPECT_EQ(run(card_VerifyPIN), 0);
    EXPECT_EQ(g_card.uiSW12, 0x9000);
}

TEST_F(PadThroughPcscd, ChangeWithNewPinsThatDifferWritesNothing) {
    person_.enters("123456");
    person_.enters("24681357");
    person_.enters("24681350");
    EXPECT_EQ(asMethod(changePinOnPad()), std::make_pair(kResultPluginError, int32_t{kErrNewPinsDiffer}));
    person_.enters("123456");
    EXPECT_EQ(asMethod(verifyPinOnPad(0x10)), std::make_pair(int64_t{0}, int32_t{0x9000}));
}

// The scripted person of the demo and the browser tests: each prompt its
// next entry, the last one again for later prompts.
TEST_F(PadThroughPcscd, ScriptedPersonTypesAtEachPrompt) {
    const std::string keys = env("WEBATM_PINPAD_KEYS");
    const char* argv[] = {WEBATM_PAD_PERSON, WEBATM_CARDSIM_CTL, keys.c_str(), "999999", "/cancel", "123456", nullptr};
    pid_t person = 0;
    ASSERT_EQ(posix_spawn(&person, argv[0], nullptr, nullptr, const_cast<char* const*>(argv), environ), 0);
    const std::pair<int64_t, int32_t> expected[] = {
        {0, 0x63C2}, {kResultPluginError, kErrPinEntryCancelled}, {0, 0x9000}, {0, 0x9000}};
    for (const auto& outcome : expected) EXPECT_EQ(asMethod(verifyPinOnPad(0x10)), outcome);
    kill(person, SIGTERM);
    waitpid(person, nullptr, 0);
}

// A page that chose PinEntry 2: VerifyPIN, each transaction's check and
// ChangePIN take the PIN on the pad; nothing is kept, no window opens.
TEST_F(PadThroughPcscd, PinEntryTwoAsksOnThePadAtEveryCheck) {
    ui::headless::person().reset();
    g_card.PinEntry = 2;
    g_card.bPq = 0x10;
    g_card.curAccntIndex = 1;
    g_card.FdChkCode = "12345678";
    person_.enters("123456");
    EXPECT_EQ(run(card_VerifyPIN), 0);
    EXPECT_EQ(g_card.uiSW12, 0x9000);
    EXPECT_TRUE(g_card.enteredPin.empty());
    person_.enters("123456");
    EXPECT_EQ(run(card_FiscCardInquiry), 0);
    EXPECT_EQ(g_card.uiSW12, 0x9000);
    EXPECT_FALSE(g_card.TAC.empty());
    person_.enters("", "cancel");
    EXPECT_EQ(run(card_FiscCardInquiry), kResultPluginError);
    EXPECT_EQ(g_card.uiSW12, kErrPinEntryCancelled);
    person_.enters("123456");
    person_.enters("24681357");
    person_.enters("24681357");
    EXPECT_EQ(run(card_ChangePIN), 0);
    EXPECT_EQ(g_card.uiSW12, 0x9000);
    person_.enters("24681357");
    EXPECT_EQ(run(card_VerifyPIN), 0);
    EXPECT_EQ(g_card.uiSW12, 0x9000);
    EXPECT_TRUE(ui::headless::person().windows().empty()) << "a PIN window opened";
}

}  // namespace
}  // namespace webatm::test
