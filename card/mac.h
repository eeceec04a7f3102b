// The MAC over results, sealed with the key shared with the bank's server.
#pragma once

namespace webatm {

// Replaces OptionData1 with the MAC over TAC and OptionData1: AES-128 in ECB
// mode, under the configured MAC key, over the two texts padded with "0"
// characters to a multiple of 16 bytes, as upper-case hex text.
void SelfMAC();

}  // namespace webatm
