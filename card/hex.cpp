// The hex text codec and response slices.
#include "card/hex.h"

#include <cstring>

namespace webatm {
namespace {

constexpr char kDigits[] = "0123456789ABCDEF";

// The two digits of every byte value, so encoding is one look-up a byte.
struct DigitPairs {
    char pairs[256][2];
    constexpr DigitPairs() : pairs() {
        for (int b = 0; b < 256; ++b) {
            pairs[b][0] = kDigits[b >> 4];
            pairs[b][1] = kDigits[b & 0x0F];
        }
    }
};
constexpr DigitPairs kDigitPairs;

// A hex character's value by the card layer's arithmetic: '0'..'9' and
// 'A'..'F' exactly, anything else some value by the same rule.
int DigitValue(char c) {
    const int code = static_cast<unsigned char>(c);
    return code < ':' ? code - 0x30 : code - 0x37;
}

char CharAt(std::string_view text, std::size_t index) {
    return index < text.size() ? text[index] : '\0';
}

}  // namespace

std::string ByteToStr(int32_t count, const unsigned char* bytes) {
    if (count <= 0 || bytes == nullptr) return std::string();
    std::string hex(2 * static_cast<std::size_t>(count), '\0');
    char* digits = hex.data();
    for (int32_t i = 0; i < count; ++i) std::memcpy(digits + 2 * i, kDigitPairs.pairs[bytes[i]], 2);
    return hex;
}

int32_t ACSII2BYTE(std::string_view hex, unsigned char* out, int32_t count) {
    if (count <= 0 || out == nullptr) return 0;
    for (int32_t i = 0; i < count; ++i) {
        const std::size_t at = 2 * static_cast<std::size_t>(i);
        const int value = DigitValue(CharAt(hex, at)) * 16 + DigitValue(CharAt(hex, at + 1));
        out[i] = static_cast<unsigned char>(value & 0xFF);
    }
    return count;
}

std::string GetValues(const unsigned char* buffer, std::size_t bufferLength, int32_t offset,
                      int32_t length) {
    std::string values;
    if (length <= 0) return values;
    values.assign(static_cast<std::size_t>(length), '\0');
    for (int32_t i = 0; i < length; ++i) {
        const int64_t at = static_cast<int64_t>(offset) + i;
        if (buffer != nullptr && at >= 0 && static_cast<uint64_t>(at) < bufferLength) {
            values[static_cast<std::size_t>(i)] = static_cast<char>(buffer[at]);
        }
    }
    return values;
}

}  // namespace webatm
