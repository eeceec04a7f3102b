// One command APDU out, one response APDU back (see exchange.h).
#include "card/exchange.h"

#include <algorithm>
#include <cstring>
#include <string_view>

#include "card/card_state.h"
#include "card/hex.h"
#include "card/pcsc_call.h"

namespace webatm {

namespace {

std::string_view piece(const char* hex) { return hex ? std::string_view(hex) : std::string_view(); }

// Decodes count bytes of hex at SendBuffer[at]; gives the position after them.
int32_t put(std::string_view hex, int32_t at, int32_t count) {
    return at + ACSII2BYTE(hex, g_card.SendBuffer + at, count);
}

constexpr DWORD kStatusWordLength = 2;

// A failed exchange: nothing in RecvBuffer counts, and uiSW12 keeps its value.
int32_t noResponse(int32_t status) {
    std::memset(g_card.RecvBuffer, 0, sizeof g_card.RecvBuffer);
    g_card.RecvLength = 0;
    return status;
}

}  // namespace

int32_t TransmitCommand(const char* cla, const char* ins, const char* p1, const char* p2, const char* lc,
                        const char* data, const char* le) {
    CardState& c = g_card;
    c.RecvLength = kMaxResponseLength;
    std::memset(c.SendBuffer, 0, sizeof c.SendBuffer);
    std::memset(c.RecvBuffer, 0, sizeof c.RecvBuffer);

    int32_t length = 0;
    for (const char* header : {cla, ins, p1, p2}) length = put(piece(header), length, 1);
    if (lc) {
        length = put(piece(lc), length, 1);
        // At most 255 data bytes: the command stays far inside SendBuffer.
        length = put(piece(data), length, c.SendBuffer[length - 1]);
    }
    if (le) length = put(piece(le), length, 1);

    DWORD received = static_cast<DWORD>(c.RecvLength);
    const int32_t status = pcsc::transmit(c.hCard, static_cast<DWORD>(c.ulProtocol), c.SendBuffer,
                                          static_cast<DWORD>(length), c.RecvBuffer, &received);
    if (status != SCARD_S_SUCCESS) return noResponse(status);
    // A reader may report success for an answer cut short (the card's link
    // lost in the middle of it): without its status word it is no answer.
    if (received < kStatusWordLength) return noResponse(static_cast<int32_t>(SCARD_E_NOT_TRANSACTED));
    c.RecvLength = static_cast<int32_t>(std::min<DWORD>(received, kMaxResponseLength));
    c.uiSW12 = c.RecvBuffer[c.RecvLength - 2] * 256 + c.RecvBuffer[c.RecvLength - 1];
    return status;
}

}  // namespace webatm
