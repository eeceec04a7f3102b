// The bank server's side of the MAC: the same MAC the plug-in's SelfMAC
// writes into OptionData1, computed with OpenSSL (AES-128-ECB through EVP),
// its verification, and the answer to the card's random number that the
// plug-in's AuthenServer expects.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>

namespace webatm::bank {

// The 16 key bytes: the character codes of the 16-character MAC key.
using MacKey = std::array<unsigned char, 16>;

// The most characters TAC and page data may hold together (the plug-in's
// limit: a longer input has no MAC, the plug-in then writes a marker).
inline constexpr std::size_t kMaxMacInput = 112;

// The key the plug-in of this build uses (from the generated settings).
MacKey BuildKey();

// A key from its 16-character text; nothing for any other length.
std::optional<MacKey> KeyFromText(std::string_view text);

// The MAC over tac and data: their characters, filled with '0' to a
// multiple of 16 bytes, AES-128-ECB encrypted, as upper-case hex text.
// Nothing when the two exceed kMaxMacInput characters or OpenSSL fails.
std::optional<std::string> ComputeMac(const MacKey& key, std::string_view tac, std::string_view data);

// True when mac is exactly the MAC over tac and data (compared in constant
// time). A marker, a cut or a lower-case MAC is refused, and so is any MAC
// over empty tac and data: nothing was sealed.
bool VerifyMac(const MacKey& key, std::string_view tac, std::string_view data, std::string_view mac);

// The answer the server sends back for AuthenServer: the MAC of the random
// number's hex text alone (32 characters for an 8-byte random number).
std::optional<std::string> AnswerRandom(const MacKey& key, std::string_view randomHex);

}  // namespace webatm::bank
