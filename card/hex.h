// Hex text: ASCII hexadecimal digits, two per byte, high half first; the
// plug-in writes upper-case digits.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace webatm {

// Hex text of count bytes (2 * count upper-case digits); empty for count <= 0.
std::string ByteToStr(int32_t count, const unsigned char* bytes);

// Decodes the first 2 * count characters of hex into count bytes of out and
// returns count (0 and nothing written for count <= 0). There is no
// validation: a character c counts as c - 0x30 below ':' and as c - 0x37
// otherwise, the byte taken modulo 256. Characters beyond the end of hex
// count as NUL characters, so nothing outside the text is ever read.
int32_t ACSII2BYTE(std::string_view hex, unsigned char* out, int32_t count);

// The bytes offset ... offset + length - 1 of a buffer of bufferLength
// bytes, as a string of length bytes (empty for length <= 0). Positions
// outside the buffer give zero bytes: nothing outside it is read.
std::string GetValues(const unsigned char* buffer, std::size_t bufferLength, int32_t offset,
                      int32_t length);

}  // namespace webatm
