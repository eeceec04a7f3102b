// The PIN: the internal check VerifyPIN (see pin.h) and the script methods
// VerifyPIN and ChangePIN, for the page's PIN block; secure_pin.cpp takes
// over when the page chose secure PIN entry.
#include "card/pin.h"

#include <string_view>

#include "card/card_state.h"
#include "card/exchange.h"
#include "card/file_commands.h"
#include "card/hex.h"
#include "card/operations.h"
#include "card/result_codes.h"
#include "card/secure_pin.h"

namespace webatm {

namespace {

void refuse(int64_t* result, PluginError reason) {
    g_card.uiSW12 = reason;
    *result = kResultPluginError;
}

bool pinLengthAllowed() { return g_card.PinLength >= kMinPinLength && g_card.PinLength <= kMaxPinLength; }

// The first PinLength characters of Pin are digits; a position past the end
// of the text is no digit.
bool pinIsDigits() {
    const std::string_view pin = g_card.Pin.view();
    for (int32_t i = 0; i < g_card.PinLength; ++i) {
        if (static_cast<std::size_t>(i) >= pin.size() || pin[i] < '0' || pin[i] > '9') return false;
    }
    return true;
}

}  // namespace

int64_t VerifyPIN() {
    if (secureEntryChosen()) return secureCheckPIN();
    const int32_t status = TransmitCommand("00", "20", "00", "10", "08", g_card.Pin.c_str());
    if (status != SCARD_S_SUCCESS) return status;
    if (g_card.RecvBuffer[0] == 0x90 && g_card.RecvBuffer[1] == 0x00) return kResultOk;
    g_card.uiSW12 = kErrPinRefused;
    return kResultPluginError;
}

void card_VerifyPIN(int64_t* result) {
    if (secureEntryChosen()) return secureVerifyPIN(result);
    if (g_card.baBuf.empty()) return refuse(result, kErrNoPinData);
    if (g_card.bPq == 0) return refuse(result, kErrNoPinReference);
    if (!g_card.m_bNoPullPlugReader) g_card.Pin = g_card.baBuf;
    // The reference goes out as one byte: its low eight bits.
    const unsigned char reference = static_cast<unsigned char>(g_card.bPq & 0xFF);
    const std::string p2 = ByteToStr(1, &reference);
    *result = TransmitCommand("00", "20", "00", p2.c_str(), "08", g_card.baBuf.c_str());
}

void card_ChangePIN(int64_t* result) {
    if (secureEntryChosen()) return secureChangePIN(result);
    if (g_card.CheckPINLength == 1 && !pinLengthAllowed()) return refuse(result, kErrPinLength);
    if (g_card.CheckPINType == 1 && !pinIsDigits()) return refuse(result, kErrPinDigits);
    const int32_t status = selectFile("00C2");
    if (status != SCARD_S_SUCCESS) {
        *result = status;
        return;
    }
    *result = TransmitCommand("00", "D2", "01", "04", "08", g_card.Pin.c_str());
}

}  // namespace webatm
