/*
 * Takes an absolute URI apart strictly. uriHost has uriScheme check what stands before the first
 * colon, cuts out the authority, drops the user information and leaves host and port to
 * hostOfHostPort. A failed check at any step gives nothing. The views returned point into the
 * caller's text, so they are good only as long as that text is.
 */
#include "service/uri_host.h"

#include <arpa/inet.h>

#include <algorithm>
#include <string>

namespace webatm {

namespace {

bool isAlpha(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool isHexDigit(char c) { return isDigit(c) || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f'); }
bool isUnreserved(char c) {
    return isAlpha(c) || isDigit(c) || c == '-' || c == '.' || c == '_' || c == '~';
}
bool isSubDelim(char c) { return std::string_view("!$&'()*+,;=").find(c) != std::string_view::npos; }

// True when every character is unreserved, a sub-delimiter, a complete
// percent-encoding or (where allowed) ":".
bool onlyCharacters(std::string_view text, bool colonAllowed) {
    for (std::size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c == '%') {
            // Both digits must lie inside the text: in "a%4" the "%" is at 1 and 1 + 2 >= 3
            // refuses it, while "a%41" with size 4 goes on.
            if (i + 2 >= text.size()) return false;
            if (!isHexDigit(text[i + 1]) || !isHexDigit(text[i + 2])) return false;
            i += 2;
        } else if (!(isUnreserved(c) || isSubDelim(c) || (colonAllowed && c == ':'))) {
            return false;
        }
    }
    return true;
}

bool validScheme(std::string_view scheme) {
    if (scheme.empty() || !isAlpha(scheme[0])) return false;
    return std::all_of(scheme.begin(), scheme.end(), [](char c) {
        return isAlpha(c) || isDigit(c) || c == '+' || c == '-' || c == '.';
    });
}

// An empty port passes, as all_of is true for no characters; the RFC allows "host:".
bool validPort(std::string_view port) { return std::all_of(port.begin(), port.end(), isDigit); }

// "v" 1*HEXDIG "." 1*( unreserved / sub-delims / ":" )
bool validIpFuture(std::string_view inside) {
    if (inside.size() < 4 || (inside[0] != 'v' && inside[0] != 'V')) return false;
    std::size_t dot = inside.find('.');
    // A dot before index 2 leaves no version digit ("v.ab"), and a dot at the end leaves nothing
    // after it.
    if (dot == std::string_view::npos || dot < 2 || dot + 1 == inside.size()) return false;
    std::string_view version = inside.substr(1, dot - 1);
    std::string_view rest = inside.substr(dot + 1);
    // onlyCharacters accepts percent-encodings, which this form does not have, so "%" is ruled out
    // first.
    return std::all_of(version.begin(), version.end(), isHexDigit) &&
           std::none_of(rest.begin(), rest.end(), [](char c) { return c == '%'; }) &&
           onlyCharacters(rest, true);
}

bool validIpv6(std::string_view inside) {
    // Six groups of four digits with their colons take 30 characters and a dotted IPv4 tail up to
    // 15.
    if (inside.size() > 45) return false;  // longer than any IPv6 address text
    // inet_pton wants a terminated string, which a view into the address is not.
    std::string text(inside);
    unsigned char address[16];
    return inet_pton(AF_INET6, text.c_str(), address) == 1;
}

// Splits host [ ":" port ] and checks both; the host, or nothing.
std::optional<std::string_view> hostOfHostPort(std::string_view hostPort) {
    std::string_view host;
    std::string_view afterHost;
    if (!hostPort.empty() && hostPort[0] == '[') {
        std::size_t close = hostPort.find(']');
        if (close == std::string_view::npos) return std::nullopt;
        std::string_view inside = hostPort.substr(1, close - 1);
        if (!validIpv6(inside) && !validIpFuture(inside)) return std::nullopt;
        host = hostPort.substr(0, close + 1);
        afterHost = hostPort.substr(close + 1);
    } else {
        // The first colon splits, so "host:80:90" gets the port "80:90" and is refused, as is an
        // IPv6 address without brackets.
        std::size_t colon = hostPort.find(':');
        host = hostPort.substr(0, colon);
        afterHost = colon == std::string_view::npos ? std::string_view() : hostPort.substr(colon);
        if (!onlyCharacters(host, false)) return std::nullopt;
    }
    // After a closing bracket only a port may follow: "[::1]x" stops here.
    if (!afterHost.empty() && (afterHost[0] != ':' || !validPort(afterHost.substr(1)))) {
        return std::nullopt;
    }
    if (host.empty()) return std::nullopt;
    return host;
}

}  // namespace

std::optional<std::string_view> uriScheme(std::string_view address) {
    std::size_t colon = address.find(':');
    if (colon == std::string_view::npos || !validScheme(address.substr(0, colon))) {
        return std::nullopt;
    }
    return address.substr(0, colon);
}

std::optional<std::string_view> uriHost(std::string_view address) {
    std::optional<std::string_view> scheme = uriScheme(address);
    if (!scheme) return std::nullopt;
    std::string_view rest = address.substr(scheme->size() + 1);
    if (rest.substr(0, 2) != "//") return std::nullopt;
    rest.remove_prefix(2);
    // Without any of the three delimiters find_first_of gives npos, and the authority runs to the
    // end.
    std::string_view authority = rest.substr(0, rest.find_first_of("/?#"));

    std::size_t at = authority.find('@');
    if (at != std::string_view::npos) {
        if (!onlyCharacters(authority.substr(0, at), true)) return std::nullopt;
        authority.remove_prefix(at + 1);  // a second "@" then fails the host's grammar
    }
    return hostOfHostPort(authority);
}

}  // namespace webatm
