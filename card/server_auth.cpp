// The random number and the server's proof that it holds the MAC key:
// GenRandomNumber and AuthenServer.
#include <algorithm>
#include <cstring>

#include "card/card_state.h"
#include "card/exchange.h"
#include "card/hex.h"
#include "card/mac.h"
#include "card/operations.h"
#include "card/result_codes.h"

namespace webatm {

namespace {

constexpr std::size_t kComparedLength = 32;

// The answer the server is expected to give: the MAC of randomNumber alone,
// kept in AESrandomNumber. Leaves TAC = randomNumber and OptionData1 empty.
void computeExpectedAnswer() {
    g_card.OptionData1.clear();
    g_card.TAC = g_card.randomNumber;
    SelfMAC();
    g_card.AESrandomNumber = g_card.OptionData1;
    g_card.OptionData1.clear();
}

// A text in a zero-filled area of the working-copy size: compared over
// exactly 32 bytes, so a shorter text is compared with its zero bytes.
struct Answer {
    char bytes[AesAnswerText::capacity() + 1] = {};
    explicit Answer(std::string_view text) {
        std::memcpy(bytes, text.data(), std::min(text.size(), AesAnswerText::capacity()));
    }
    bool matches(const Answer& other) const { return std::memcmp(bytes, other.bytes, kComparedLength) == 0; }
    bool empty() const { return bytes[0] == '\0'; }
};

}  // namespace

void card_GenRandomNumber(int64_t* result) {
    if (TransmitCommand("00", "86", "00", "00", nullptr, nullptr, "08") != SCARD_S_SUCCESS) {
        g_card.randomNumber = "Error";
        *result = kResultNoCardOrExchangeFailed;
        return;
    }
    if (g_card.RecvLength < 3) {
        g_card.randomNumber = "Error";
    } else {
        // More than 127 bytes would be cut to the field's 255 characters.
        g_card.randomNumber = ByteToStr(g_card.RecvLength - 2, g_card.RecvBuffer);
    }
    computeExpectedAnswer();
    *result = kResultOk;
}

void card_AuthenServer(int64_t* result) {
    const Answer server(g_card.OptionData1.view());
    // An empty expected answer (no random number ever fetched) matches no
    // answer at all, the empty one included.
    if (!g_card.basicData1_1.empty()) {
        const Answer expected(g_card.AESrandomNumber.view());
        if (!expected.empty() && expected.matches(server)) {
            *result = kResultOk;
            return;
        }
    }
    computeExpectedAnswer();
    const Answer expected(g_card.AESrandomNumber.view());
    if (expected.empty() || !expected.matches(server)) {
        g_card.uiSW12 = kErrServerAnswer;
        *result = kResultPluginError;
        return;
    }
    *result = kResultOk;
}

}  // namespace webatm
