/*
 * Splits a raw command by comparing its total length with its Lc, and builds responses by putting
 * the status word behind the data.
 */
#include "cardsim/apdu.h"

namespace cardsim {

std::optional<CommandApdu> parseCommand(std::span<const std::uint8_t> command) {
    if (command.size() < 4) return std::nullopt;
    CommandApdu apdu{command[0], command[1], command[2], command[3], {}, std::nullopt};
    const std::size_t size = command.size();
    if (size == 4) return apdu;  // case 1
    if (size == 5) {             // case 2
        apdu.le = command[4];
        return apdu;
    }
    const std::size_t lc = command[4];
    if (lc == 0) return std::nullopt;  // extended lengths are not spoken here
    // With Lc 08 the command has 13 bytes, or 14 when an Le follows.
    if (size != 5 + lc && size != 6 + lc) return std::nullopt;
    // A view into the caller's bytes, not a copy: the command must outlive the parsed APDU.
    apdu.data = command.subspan(5, lc);   // case 3
    if (size == 6 + lc) apdu.le = command[5 + lc];  // case 4
    return apdu;
}

Bytes statusOnly(std::uint16_t statusWord) { return withStatus({}, statusWord); }

Bytes withStatus(Bytes data, std::uint16_t statusWord) {
    data.push_back(static_cast<std::uint8_t>(statusWord >> 8));
    data.push_back(static_cast<std::uint8_t>(statusWord & 0xFF));
    return data;
}

}  // namespace cardsim
