/*
 * Turns the raw card answer in g_card into the ICC, TACLen and TAC texts. storeTacResponse first
 * cuts off the status word, then takes the card data and the TAC from fixed offsets in the same
 * bytes. It works on the shared receive buffer, so it has to run before another exchange refills
 * it.
 */
#include "card/transaction_response.h"

#include <algorithm>
#include <charconv>
#include <string>

#include "card/card_state.h"
#include "card/hex.h"

namespace webatm {

namespace {
constexpr std::size_t kIccOffset = 1;
constexpr std::size_t kIccLength = 8;
constexpr std::size_t kLengthOffset = 9;
constexpr std::size_t kTacOffset = 11;
constexpr std::size_t kStatusWordLength = 2;

// The bytes the card returned before its status word; empty for a status
// word only. RecvLength comes from PC/SC and is held to the buffer.
std::span<const unsigned char> responseData() {
    // The clamp comes before the cast: a negative length cast to size_t would become huge and pass
    // the check below.
    const auto received = static_cast<std::size_t>(
        std::clamp<int64_t>(g_card.RecvLength, 0, static_cast<int64_t>(kExchangeBufferSize)));
    if (received <= kStatusWordLength) return {};
    return {g_card.RecvBuffer, received - kStatusWordLength};
}

void storeIcc(std::span<const unsigned char> data) {
    const std::size_t available = data.size() > kIccOffset ? data.size() - kIccOffset : 0;
    g_card.ICC.assign(reinterpret_cast<const char*>(data.data() + kIccOffset),
                      std::min(kIccLength, available));
}

void storeTac(std::span<const unsigned char> data) {
    // Both are emptied first, so an early return leaves no TAC of an earlier transaction behind.
    g_card.TACLen.clear();
    g_card.TAC.clear();
    if (data.size() < kTacOffset) return;
    const std::size_t length = tacLengthFromBcd(data[kLengthOffset], data[kLengthOffset + 1]);
    // A TAC of 8 bytes needs 11 + 8 = 19 bytes of data.
    if (length > kMaxTacBytes || kTacOffset + length > data.size()) return;
    g_card.TACLen = std::to_string(length);
    g_card.TAC = ByteToStr(static_cast<int32_t>(length), data.data() + kTacOffset);
}
}  // namespace

std::size_t tacLengthFromBcd(unsigned char high, unsigned char low) {
    const unsigned char bytes[] = {high, low};
    const std::string digits = ByteToStr(2, bytes);
    // 00 08 gives "0008" and so 8; 1A 00 stops at the A and gives 1.
    std::size_t value = 0;  // no leading digit at all reads as 0
    std::from_chars(digits.data(), digits.data() + digits.size(), value);
    return value;
}

bool storeTacResponse() {
    const std::span<const unsigned char> data = responseData();
    if (data.empty()) return false;
    storeIcc(data);
    storeTac(data);
    return true;
}

}  // namespace webatm
