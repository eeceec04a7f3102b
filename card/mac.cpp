// SelfMAC: the MAC over TAC and the page's data in OptionData1.
#include "card/mac.h"

#include <cstring>

#include "card/card_state.h"
#include "card/hex.h"
#include "crypto/Rijndael.h"
#include "webatm/settings.h"

namespace webatm {
namespace {

// Joins two card-state texts in a stack buffer, fills up the last block, encrypts the buffer in
// place and writes the hex text back over one of its own inputs. A second call would therefore
// seal the first call's result, so OptionData1 must be set afresh before each call.
constexpr std::size_t kBlock = 16;
constexpr char kFill = '0';

static_assert(sizeof settings::kMACKey - 1 == kBlock, "the MAC key is 16 characters");
static_assert(sizeof settings::kMACChain - 1 >= kBlock, "the MAC chain has at least 16 characters");
static_assert(2 * kMaxMACInput <= Text::capacity(), "the longest MAC fits in OptionData1");

const unsigned char* Bytes(const char* text) { return reinterpret_cast<const unsigned char*>(text); }

}  // namespace

void SelfMAC() {
    const std::string_view tac = g_card.TAC.view();
    const std::string_view data = g_card.OptionData1.view();
    const std::size_t length = tac.size() + data.size();
    if (length > kMaxMACInput) {
        // A cut MAC would look whole to the server; the marker cannot.
        g_card.OptionData1 = kMACTooLong;
        return;
    }
    // Rounds up to whole blocks: 17 characters give 32, 16 stay 16, and two empty texts give 0.
    // The limit of 112 is itself 7 * 16, so padded never exceeds plain.
    const std::size_t padded = (length + kBlock - 1) / kBlock * kBlock;
    unsigned char plain[kMaxMACInput];
    // The fill goes in first, so whatever the two copies leave uncovered is already padding.
    std::memset(plain, kFill, sizeof plain);
    std::memcpy(plain, tac.data(), tac.size());
    std::memcpy(plain + tac.size(), data.data(), data.size());

    rijndael::MakeKey(Bytes(settings::kMACKey), Bytes(settings::kMACChain), kBlock, kBlock);
    rijndael::Encrypt(plain, plain, padded, rijndael::kECB);
    g_card.OptionData1 = ByteToStr(static_cast<int32_t>(padded), plain);
}

}  // namespace webatm
