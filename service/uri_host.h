// The scheme and the host component of an absolute URI, after RFC 3986.
#pragma once

#include <optional>
#include <string_view>

namespace webatm {

// The host of address: the authority between the "//" that follows the
// scheme and the next "/", "?", "#" or the end, without user information
// and port. An IP literal keeps its brackets. Nothing when the address has
// no scheme, no authority or an empty host, or when any part of the
// authority breaks the RFC's grammar (a backslash, a second "@", a stray
// "%", a non-digit port, a byte outside ASCII): an address a browser might
// read differently is never taken apart.
std::optional<std::string_view> uriHost(std::string_view address);

// The scheme of address: what comes before the first ":", when it is a
// well-formed scheme (a letter, then letters, digits, "+", "-", "."), as
// written (not case-folded). Nothing otherwise.
std::optional<std::string_view> uriScheme(std::string_view address);

}  // namespace webatm
