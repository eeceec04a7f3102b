// The internal PIN check that the transactions and the re-identification
// after a card pull use.
#pragma once

#include <cstdint>

namespace webatm {

// The PIN lengths the card takes, in digits.
inline constexpr int32_t kMinPinLength = 6;
inline constexpr int32_t kMaxPinLength = 12;

// Presents the PIN block in Pin to the card (VERIFY, reference 10).
// 0: the card answered 90 00. -1001 with uiSW12 = 1003: any other answer.
// Otherwise the PC/SC status of the failed exchange.
int64_t VerifyPIN();

}  // namespace webatm
