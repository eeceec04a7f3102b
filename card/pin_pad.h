// The PIN entered on the reader's own keypad: the reader reads the digits,
// puts them into the card's command and sends it, so the PIN never passes
// through the card service (PC/SC FEATURE_VERIFY_PIN_DIRECT and
// FEATURE_MODIFY_PIN_DIRECT). Each entry ends as a SecurePinOutcome, as an
// entry in the PIN window does: the card's status word; the pad's time-out
// (its answer 64 00), the person's cancel (64 01), new PINs that differ
// (64 02); PadFailed for a PIN length the pad refused (64 03), a structure
// it refused (6B 80) or an answer without a status word; ExchangeFailed with
// the PC/SC status when SCardControl failed.
#pragma once

#include <cstdint>

#include "card/secure_pin_entry.h"

namespace webatm {

// Whether the reader of the card connection verifies a PIN on its keypad,
// and whether it also changes one there. Its feature list is read at the
// first query of a card connection and kept for that connection.
bool readerHasPinPad();
bool readerChangesPinOnPad();

// The person enters the PIN on the pad; the reader sends
// VERIFY 00 20 00 <reference> 08 <PIN block>. The page's check sends its bPq,
// the internal one reference 10.
SecurePinOutcome verifyPinOnPad(uint8_t reference);

// A PIN change: the current PIN on the pad (VERIFY, reference 10, which the
// card demands before it takes a new one), SELECT of the PIN file, then the
// new PIN twice on the pad, which the reader writes with
// 00 D2 01 04 08 <PIN block>. A current PIN the card refuses ends it there
// with the card's answer; nothing is written.
SecurePinOutcome changePinOnPad();

}  // namespace webatm
