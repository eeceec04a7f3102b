// The framing as a browser writes it, for tests: a 32-bit length in the
// machine's byte order, then the bytes.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

namespace webatm::native::test {

inline std::string lengthPrefix(uint32_t length) {
    std::string prefix(sizeof(length), '\0');
    std::memcpy(prefix.data(), &length, sizeof(length));
    return prefix;
}

inline std::string frame(std::string_view body) {
    return lengthPrefix(static_cast<uint32_t>(body.size())) + std::string(body);
}

}  // namespace webatm::native::test
