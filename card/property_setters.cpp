// The accessors of the properties whose read or write does more than copy
// a field.
#include <winscard.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <limits>
#include <string>

#include "card/card_state.h"
#include "card/properties.h"
#include "card/secret_wipe.h"

namespace webatm {

namespace {

// iDisConnectType keeps the three ways SCardDisconnect leaves the card, and
// eject for anything else.
constexpr std::array<StoredNumber, 3> kDisconnectTypes = {{
    {SCARD_LEAVE_CARD, SCARD_LEAVE_CARD},
    {SCARD_RESET_CARD, SCARD_RESET_CARD},
    {SCARD_UNPOWER_CARD, SCARD_UNPOWER_CARD},
}};
// iResetType: 1 resets, 0 unpowers, anything else leaves the card.
constexpr std::array<StoredNumber, 2> kResetTypes = {{
    {1, SCARD_RESET_CARD},
    {0, SCARD_UNPOWER_CARD},
}};

}  // namespace

int32_t NumberChoices::storedFor(int32_t written) const {
    for (const StoredNumber& choice : kept) {
        if (choice.written == written) return choice.stored;
    }
    return otherwise;
}

const NumberChoices& disconnectTypeChoices() {
    static const NumberChoices choices{kDisconnectTypes, SCARD_EJECT_CARD};
    return choices;
}

const NumberChoices& resetTypeChoices() {
    static const NumberChoices choices{kResetTypes, SCARD_LEAVE_CARD};
    return choices;
}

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

void card_put_iDisConnectType(int32_t value) { g_card.iDisConnectType = disconnectTypeChoices().storedFor(value); }

void card_put_iResetType(int32_t value) { g_card.iResetType = resetTypeChoices().storedFor(value); }

std::string_view card_get_SupportURL() { return g_card.m_bSupportURL ? "0" : "-1"; }

void card_put_SupportURL(std::string_view) {}

void card_set_SupportURL_outcome(bool passed) { g_card.m_bSupportURL = passed; }

std::string_view card_get_isPullPlugReader() {
    return g_card.m_bNoPullPlugReader ? "False" : "True";
}

void card_put_isPullPlugReader(std::string_view) {}

}  // namespace webatm
