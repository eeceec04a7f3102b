// Shared helpers of the emulated card's tests.
#pragma once

#include <string>
#include <string_view>

#include <gtest/gtest.h>

#include "cardsim/bytes.h"
#include "cardsim/card.h"

namespace cardsim::test {

// Bytes of a hex text that may contain spaces for readability.
inline Bytes hex(std::string_view text) {
    std::string digits;
    for (char c : text) {
        if (c != ' ') digits.push_back(c);
    }
    std::optional<Bytes> bytes = fromHex(digits);
    EXPECT_TRUE(bytes.has_value()) << "bad hex in test: " << text;
    return bytes.value_or(Bytes{});
}

// Sends a command given as hex text; gives the response as hex text.
inline std::string send(Card& card, std::string_view command) {
    return toHex(card.transmit(hex(command)));
}

inline std::string profilePath(const std::string& name) {
    return std::string(CARDSIM_PROFILE_DIR) + "/" + name;
}

}  // namespace cardsim::test
