// Byte strings as the emulated card keeps and exchanges them.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace cardsim {

using Bytes = std::vector<std::uint8_t>;

// Upper-case hex text of the bytes.
std::string toHex(const Bytes& bytes);

// The bytes of an even-length hex text (either case, no separators);
// nothing for any other text.
std::optional<Bytes> fromHex(std::string_view hex);

// The bytes of a text, one per character.
Bytes fromText(std::string_view text);

}  // namespace cardsim
