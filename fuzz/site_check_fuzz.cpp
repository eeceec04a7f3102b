// The site check against a second reading of the address, written here from
// RFC 3986 on its own: the generic split of Appendix B by regular
// expression, then the ABNF of scheme, userinfo, host and port. The check
// must admit an address exactly when this reading finds the scheme https
// and a well-formed authority whose host equals the allowed host (ASCII case
// ignored in both).
//
// Only a registered name can equal the allowed host, so an IP literal needs
// no validation of its own here: it can never be admitted.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <regex>
#include <string>

#include "service/site_check.h"
#include "webatm/settings.h"

namespace {

bool alpha(unsigned char c) { return (c | 0x20) >= 'a' && (c | 0x20) <= 'z'; }
bool digit(unsigned char c) { return c >= '0' && c <= '9'; }
bool hexdig(unsigned char c) { return digit(c) || ((c | 0x20) >= 'a' && (c | 0x20) <= 'f'); }
bool unreserved(unsigned char c) {
    return alpha(c) || digit(c) || c == '-' || c == '.' || c == '_' || c == '~';
}
bool subDelim(unsigned char c) {
    static const std::string delims = "!$&'()*+,;=";
    return c != 0 && delims.find(static_cast<char>(c)) != std::string::npos;
}

// *( unreserved / pct-encoded / sub-delims [ / ":" ] )
bool matchesChars(const std::string& text, bool withColon) {
    for (std::size_t i = 0; i < text.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (c == '%') {
            if (i + 2 >= text.size()) return false;  // needs two more characters
            if (!hexdig(static_cast<unsigned char>(text[i + 1])) ||
                !hexdig(static_cast<unsigned char>(text[i + 2])))
                return false;
            i += 2;
            continue;
        }
        if (!(unreserved(c) || subDelim(c) || (withColon && c == ':'))) return false;
    }
    return true;
}

bool sameIgnoringAsciiCase(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        unsigned char x = static_cast<unsigned char>(a[i]);
        unsigned char y = static_cast<unsigned char>(b[i]);
        if (alpha(x)) x |= 0x20;
        if (alpha(y)) y |= 0x20;
        if (x != y) return false;
    }
    return true;
}

// True when the address, read by RFC 3986, has the scheme https and an
// authority whose host is a registered name equal to allowed.
bool admittedByRfc(const std::string& address, const std::string& allowed) {
    // Appendix B; [\s\S] so that line ends and NULs are ordinary bytes.
    static const std::regex split(R"(^(([^:/?#]+):)?(//([^/?#]*))?([^?#]*)(\?([^#]*))?(#([\s\S]*))?$)",
                                  std::regex::ECMAScript);
    std::smatch pieces;
    if (!std::regex_match(address, pieces, split)) return false;
    if (!pieces[2].matched || !pieces[3].matched) return false;  // no scheme or no authority
    const std::string scheme = pieces[2];
    if (!alpha(static_cast<unsigned char>(scheme[0]))) return false;
    for (unsigned char c : scheme) {
        if (!(alpha(c) || digit(c) || c == '+' || c == '-' || c == '.')) return false;
    }
    if (!sameIgnoringAsciiCase(scheme, "https")) return false;
    std::string authority = pieces[4];
    const std::size_t at = authority.rfind('@');
    if (at != std::string::npos) {
        if (!matchesChars(authority.substr(0, at), true)) return false;  // "@" is not allowed there
        authority = authority.substr(at + 1);
    }
    if (!authority.empty() && authority[0] == '[') return false;  // IP literal, never the allowed name
    std::string host = authority;
    const std::size_t colon = authority.find(':');
    if (colon != std::string::npos) {
        host = authority.substr(0, colon);
        for (std::size_t i = colon + 1; i < authority.size(); ++i) {
            if (!digit(static_cast<unsigned char>(authority[i]))) return false;
        }
    }
    if (host.empty() || !matchesChars(host, false)) return false;
    return sameIgnoringAsciiCase(host, allowed);
}

void compare(const std::string& address, const std::string& allowed) {
    const bool check = webatm::CheckURL(address, allowed);
    const bool rfc = admittedByRfc(address, allowed);
    if (check != rfc) {
        std::fprintf(stderr, "site check %s, RFC 3986 reading %s, allowed host \"%s\", address (%zu bytes):\n",
                     check ? "admits" : "refuses", rfc ? "admits" : "refuses", allowed.c_str(), address.size());
        std::fwrite(address.data(), 1, address.size(), stderr);
        std::fputc('\n', stderr);
        std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string address(reinterpret_cast<const char*>(data), size);
    const std::string allowed = webatm::settings::kAllowURL;
    compare(address, allowed);
    // The same with the allowed host in other letter cases.
    std::string upper = allowed;
    for (char& c : upper) c = static_cast<char>(alpha(static_cast<unsigned char>(c)) ? c & ~0x20 : c);
    compare(address, upper);
    return 0;
}
