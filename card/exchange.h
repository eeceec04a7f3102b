// The one way a command reaches the card.
#pragma once

#include <cstdint>

namespace webatm {

// Assembles a short command APDU from hex-text pieces into SendBuffer, sends
// it with SCardTransmit on hCard with protocol ulProtocol, leaves the
// response in RecvBuffer and its length in RecvLength, and stores the
// status word in uiSW12. lc, data and le may be null (absent); data is used
// only with lc. Returns the PC/SC status as a signed 32-bit number: 0 when
// the exchange took place, whatever the card answered. An answer shorter
// than its two status bytes is no exchange: SCARD_E_NOT_TRANSACTED. After a
// failed exchange RecvLength is 0, RecvBuffer is zero and uiSW12 keeps its
// value.
int32_t TransmitCommand(const char* cla, const char* ins, const char* p1, const char* p2,
                        const char* lc = nullptr, const char* data = nullptr,
                        const char* le = nullptr);

}  // namespace webatm
