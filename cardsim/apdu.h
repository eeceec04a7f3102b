// A short command APDU taken apart into header, data and Le (ISO/IEC 7816-4
// cases 1 to 4), and the status words the card answers with.
#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include "cardsim/bytes.h"

namespace cardsim {

struct CommandApdu {
    std::uint8_t cla = 0, ins = 0, p1 = 0, p2 = 0;
    std::span<const std::uint8_t> data;  // empty when there is no Lc
    std::optional<std::uint8_t> le;      // the Le byte as sent (00 = 256)
};

// Nothing when the bytes form no short APDU: fewer than 4 bytes, Lc 00, or a
// length that matches neither Lc nor Lc + 1.
std::optional<CommandApdu> parseCommand(std::span<const std::uint8_t> command);

namespace sw {
inline constexpr std::uint16_t kOk = 0x9000;
inline constexpr std::uint16_t kRetriesLeftBase = 0x63C0;  // 63 Cx: x tries left
inline constexpr std::uint16_t kWrongLength = 0x6700;
inline constexpr std::uint16_t kSecurityNotSatisfied = 0x6982;
inline constexpr std::uint16_t kPinBlocked = 0x6983;
inline constexpr std::uint16_t kConditionsNotSatisfied = 0x6985;
inline constexpr std::uint16_t kNoCurrentFile = 0x6986;
inline constexpr std::uint16_t kFileNotFound = 0x6A82;
inline constexpr std::uint16_t kRecordNotFound = 0x6A83;
inline constexpr std::uint16_t kWrongP1P2 = 0x6A86;
inline constexpr std::uint16_t kReferenceNotFound = 0x6A88;
inline constexpr std::uint16_t kInsNotSupported = 0x6D00;
inline constexpr std::uint16_t kClaNotSupported = 0x6E00;
}  // namespace sw

// A response of the status word alone.
Bytes statusOnly(std::uint16_t statusWord);

// A response of data followed by the status word.
Bytes withStatus(Bytes data, std::uint16_t statusWord);

}  // namespace cardsim
