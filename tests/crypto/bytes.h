// Byte strings for the cipher tests, written and compared as hex.
#pragma once

#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace webatm::testing {

using Bytes = std::vector<unsigned char>;

// Turns hex into bytes and back and makes test data, either counted or drawn from a generator the
// caller owns, so that a fixed seed repeats the same data.
inline Bytes FromHex(const std::string& hex) {
    Bytes bytes;
    // A lone last digit is dropped: "ABC" gives AB. Empty input gives no bytes.
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2) {
        bytes.push_back(static_cast<unsigned char>(std::stoul(hex.substr(i, 2), nullptr, 16)));
    }
    return bytes;
}

inline std::string ToHex(const unsigned char* bytes, std::size_t count) {
    static const char digits[] = "0123456789ABCDEF";
    std::string hex;
    for (std::size_t i = 0; i < count; ++i) {
        // High half first: A5 gives "A", then "5".
        hex.push_back(digits[bytes[i] >> 4]);
        hex.push_back(digits[bytes[i] & 0x0F]);
    }
    return hex;
}

inline std::string ToHex(const Bytes& bytes) { return ToHex(bytes.data(), bytes.size()); }

// The bytes 00 01 02 ... count - 1, as the FIPS-197 examples use them.
inline Bytes Counting(std::size_t count) {
    Bytes bytes(count);
    // Wraps after FF, so byte 256 is 00 again.
    for (std::size_t i = 0; i < count; ++i) bytes[i] = static_cast<unsigned char>(i);
    return bytes;
}

inline Bytes RandomBytes(std::mt19937& random, std::size_t count) {
    Bytes bytes(count);
    // Keeps the low eight bits of one draw per byte.
    for (unsigned char& b : bytes) b = static_cast<unsigned char>(random());
    return bytes;
}

}  // namespace webatm::testing
