/*
 * Decides whether a page may use the card: the URI parser supplies scheme and host, and both must
 * match once ASCII case is folded.
 */
#include "service/site_check.h"

#include "service/uri_host.h"
#include "webatm/settings.h"

namespace webatm {

std::string toupper2(std::string_view text) {
    std::string folded(text);
    for (char& c : folded) {
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    }
    return folded;
}

bool CheckURL(std::string_view pageAddress, std::string_view allowedHost) {
    std::optional<std::string_view> scheme = uriScheme(pageAddress);
    std::optional<std::string_view> host = uriHost(pageAddress);
    // uriHost leaves the port out, so port 8443 of the host passes as 443 does.
    return scheme && host && toupper2(*scheme) == "HTTPS" && toupper2(*host) == toupper2(allowedHost);
}

bool pageAddressAllowed(std::string_view pageAddress) {
    return CheckURL(pageAddress, settings::kAllowURL);
}

}  // namespace webatm
