#include "service/property_access.h"

#include "service/call_guard.h"

namespace webatm {

namespace {

// The outcome of the site check may be read by any page.
bool openToEverySite(const Property& property) {
    return std::string_view(property.name) == "SupportURL";
}

}  // namespace

const Property* usableProperty(const Property& property, bool pageAllowed, PropertyAccess access) {
    if (!openToEverySite(property) && !pageAllowed) return nullptr;
    if (access == PropertyAccess::Write && methodRunning()) return nullptr;
    return &property;
}

const Property* usablePropertyNamed(std::string_view name, bool pageAllowed, PropertyAccess access) {
    const Property* property = findProperty(name);
    return property ? usableProperty(*property, pageAllowed, access) : nullptr;
}

}  // namespace webatm
