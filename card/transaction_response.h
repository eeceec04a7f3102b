// The card's answer to the TAC command, taken into ICC, TACLen and TAC.
#pragma once

#include <cstddef>
#include <span>

namespace webatm {

// Longest TAC whose hex text still fits the TAC field (255 characters).
inline constexpr std::size_t kMaxTacBytes = 127;

// Reads the response left by the TAC exchange (RecvBuffer, RecvLength).
// A status word only: nothing changes and it gives back false. Otherwise it
// gives back true and, from the response data (the bytes before the status
// word), stores:
//   ICC     bytes 1 to 8 as characters, up to the first zero byte; only the
//           bytes the card returned;
//   TACLen  the TAC length L read from bytes 9 and 10 by the BCD rule (the
//           four hex digits read as a decimal number up to the first
//           non-digit), as decimal text;
//   TAC     the hex text of the L bytes from byte 11.
// When the response cannot give a whole TAC, because it ends before the two
// length bytes or before byte 11 + L, or because L exceeds kMaxTacBytes,
// TACLen and TAC are both emptied: nothing is read past what the card
// returned, and no partial TAC is ever stored as if it were whole. An
// empty TACLen after data thus tells the page that the card's answer held
// no usable TAC.
bool storeTacResponse();

// The TAC length by the BCD rule from the two length bytes.
std::size_t tacLengthFromBcd(unsigned char high, unsigned char low);

}  // namespace webatm
