// The MAC over results, sealed with the key shared with the bank's server.
#pragma once

#include <cstddef>

namespace webatm {

// The most characters TAC and OptionData1 may hold together: their MAC, two
// hex digits per byte, must fit in OptionData1's 255 characters.
inline constexpr std::size_t kMaxMACInput = 112;

// What OptionData1 holds instead of a MAC when TAC and OptionData1 together
// exceed kMaxMACInput. It can never be a MAC (a MAC is upper-case hex).
inline constexpr char kMACTooLong[] = "MAC-TOO-LONG";

// Replaces OptionData1 with the MAC over TAC and OptionData1: AES-128 in ECB
// mode, under the configured MAC key, over the two texts padded with "0"
// characters to a multiple of 16 bytes, as upper-case hex text. When the two
// texts together exceed kMaxMACInput characters, OptionData1 becomes
// kMACTooLong instead.
void SelfMAC();

}  // namespace webatm
