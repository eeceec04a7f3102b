// The site rule: only pages of the allowed host may use the card. Both
// faces check a page's address (the plug-in) or origin (the native host)
// with it.
#pragma once

#include <string>
#include <string_view>

namespace webatm {

// A copy of text with the ASCII letters a to z turned into A to Z; every
// other byte is unchanged.
std::string toupper2(std::string_view text);

// True when the host of the page address (RFC 3986) equals allowedHost,
// ASCII letters compared without regard to case. False for an address
// without a host or one that breaks the URI grammar.
bool CheckURL(std::string_view pageAddress, std::string_view allowedHost);

// CheckURL against the allowed host of the build settings.
bool pageAddressAllowed(std::string_view pageAddress);

}  // namespace webatm
