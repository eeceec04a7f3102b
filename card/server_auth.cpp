// The random number and the server's proof that it holds the MAC key:
// GenRandomNumber and AuthenServer.
//
// The expected answer is kept only from the card's own random number, and
// each one is answered once: the page can write randomNumber, so a check
// that recomputed the answer from it would pass a page that replays an
// answer it saw before, with no card and no server.
#include <algorithm>
#include <cstring>

#include "card/card_state.h"
#include "card/exchange.h"
#include "card/hex.h"
#include "card/mac.h"
#include "card/operations.h"
#include "card/result_codes.h"
#include "card/secret_wipe.h"

namespace webatm {

namespace {

// The server's answer is compared over at least 32 bytes, and over the whole
// expected answer when that is longer.
constexpr std::size_t kComparedLength = 32;

// The MAC of the random number alone, or nothing when it would be no MAC
// (the marker of a text too long for one). TAC = randomNumber and
// OptionData1 empty afterwards.
void keepExpectedAnswer() {
    g_card.OptionData1.clear();
    g_card.TAC = g_card.randomNumber;
    SelfMAC();
    if (!(g_card.OptionData1 == kMACTooLong)) g_card.AESrandomNumber = g_card.OptionData1;
    g_card.OptionData1.clear();
}

// A text in a zero-filled area of the working-copy size, so that a shorter
// text is compared with its zero bytes.
struct Answer {
    char bytes[AesAnswerText::capacity() + 1] = {};
    explicit Answer(std::string_view text) {
        std::memcpy(bytes, text.data(), std::min(text.size(), AesAnswerText::capacity()));
    }
    ~Answer() { wipeBytes(bytes, sizeof bytes); }
    bool matches(const Answer& other, std::size_t length) const {
        return std::memcmp(bytes, other.bytes, length) == 0;
    }
};

bool serverAnswerAccepted() {
    const std::size_t expectedLength = g_card.AESrandomNumber.size();
    if (expectedLength == 0) return false;  // no random number of the card waits for its answer
    const Answer expected(g_card.AESrandomNumber.view());
    const Answer server(g_card.OptionData1.view());
    return expected.matches(server, std::max(kComparedLength, expectedLength));
}

}  // namespace

void card_GenRandomNumber(int64_t* result) {
    g_card.AESrandomNumber.wipe();  // an earlier number is no longer answered
    if (TransmitCommand("00", "86", "00", "00", nullptr, nullptr, "08") != SCARD_S_SUCCESS) {
        g_card.randomNumber = "Error";
        *result = kResultNoCardOrExchangeFailed;
        return;
    }
    if (g_card.RecvLength < 3) {
        // A status word only: no number to answer.
        g_card.randomNumber = "Error";
        g_card.TAC = g_card.randomNumber;
        g_card.OptionData1.clear();
    } else {
        // More than 127 bytes would be cut to the field's 255 characters.
        g_card.randomNumber = ByteToStr(g_card.RecvLength - 2, g_card.RecvBuffer);
        keepExpectedAnswer();
    }
    *result = kResultOk;
}

void card_AuthenServer(int64_t* result) {
    const bool accepted = serverAnswerAccepted();
    g_card.AESrandomNumber.wipe();  // one answer per random number
    if (accepted) {
        *result = kResultOk;
        return;
    }
    g_card.TAC = g_card.randomNumber;
    g_card.OptionData1.clear();
    g_card.uiSW12 = kErrServerAnswer;
    *result = kResultPluginError;
}

}  // namespace webatm
