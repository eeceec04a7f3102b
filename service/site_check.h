// The site rule: only pages of the allowed host, served over https, may
// use the card. Both faces check a page's address (the plug-in) or origin
// (the native host) with it.
#pragma once

#include <string>
#include <string_view>

namespace webatm {

// A copy of text with the ASCII letters a to z turned into A to Z; every
// other byte is unchanged.
std::string toupper2(std::string_view text);

// True when the page address (RFC 3986) has the scheme https and a host
// equal to allowedHost, ASCII letters of both compared without regard to
// case. False for any other scheme (a plain http page of the allowed host
// can be served by anyone on the network path), for an address without a
// host and for one that breaks the URI grammar.
bool CheckURL(std::string_view pageAddress, std::string_view allowedHost);

// CheckURL against the allowed host of the build settings.
bool pageAddressAllowed(std::string_view pageAddress);

}  // namespace webatm
