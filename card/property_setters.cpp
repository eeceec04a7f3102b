// The accessors of the properties whose read or write does more than copy
// a field.
#include <winscard.h>

#include <algorithm>
#include <cstring>
#include <limits>
#include <string>

#include "card/card_state.h"
#include "card/properties.h"
#include "card/secret_wipe.h"

namespace webatm {

namespace {

constexpr std::size_t kPinBlockWidth = 16;
constexpr std::size_t kMerchantIDWidth = 30;

}  // namespace

void card_put_Pin(std::string_view text) {
    char block[kPinBlockWidth];  // on the stack and wiped: no copy of the PIN is left behind
    std::memset(block, 'F', sizeof block);
    std::memcpy(block, text.data(), std::min(text.size(), kPinBlockWidth));
    g_card.PinLength = static_cast<int32_t>(
        std::min<std::size_t>(text.size(), std::numeric_limits<int32_t>::max()));
    g_card.Pin.assign(block, sizeof block);
    wipeBytes(block, sizeof block);
}

void card_put_MerchantID(std::string_view text) {
    // Only as many characters as the field holds are kept, so the filled
    // form always fits: a text of 30 or more characters is stored as it is.
    text = text.substr(0, Text::capacity());
    std::string formatted(text.size() < kMerchantIDWidth ? kMerchantIDWidth - text.size() : 0, '0');
    formatted.append(text);
    g_card.MerchantID = formatted;
}

void card_put_baReaderName(std::string_view text) {
    g_card.m_bNoPullPlugReader = false;
    g_card.baReaderName = text;
    g_card.readerName = text;
    std::string_view exempt = g_card.noPullPlugReader.view();
    std::string_view name = g_card.baReaderName.view();
    // An empty name is found in any non-empty list, never in an empty one.
    if (!exempt.empty() && exempt.find(name) != std::string_view::npos) {
        g_card.m_bNoPullPlugReader = true;
    }
}

std::string_view card_get_baReaderName() {
    return g_card.baReaderName.empty() ? g_card.readerName.view() : g_card.baReaderName.view();
}

void card_put_iDisConnectType(int32_t value) {
    switch (value) {
        case SCARD_LEAVE_CARD:
        case SCARD_RESET_CARD:
        case SCARD_UNPOWER_CARD:
            g_card.iDisConnectType = value;
            break;
        default:
            g_card.iDisConnectType = SCARD_EJECT_CARD;
    }
}

void card_put_iResetType(int32_t value) {
    switch (value) {
        case 1:
            g_card.iResetType = SCARD_RESET_CARD;
            break;
        case 0:
            g_card.iResetType = SCARD_UNPOWER_CARD;
            break;
        default:
            g_card.iResetType = SCARD_LEAVE_CARD;
    }
}

std::string_view card_get_SupportURL() { return g_card.m_bSupportURL ? "0" : "-1"; }

void card_put_SupportURL(std::string_view) {}

void card_set_SupportURL_outcome(bool passed) { g_card.m_bSupportURL = passed; }

std::string_view card_get_isPullPlugReader() {
    return g_card.m_bNoPullPlugReader ? "False" : "True";
}

void card_put_isPullPlugReader(std::string_view) {}

}  // namespace webatm
