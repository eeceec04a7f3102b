/*
 * Copies property values into snapshots and compares two of them entry by entry, so a caller can
 * report what an operation changed.
 */
#include "host/property_snapshot.h"

#include "service/property_access.h"

namespace webatm::native {

PropertyValue valueOf(const Property& property) {
    if (property.type == PropertyType::Integer) return property.getInteger();
    // A copy of the text, so later changes to the property leave the snapshot alone.
    return std::string(property.getText());
}

PropertyValues readableProperties(bool pageAllowed) {
    PropertyValues values;
    values.reserve(kPropertyCount);
    for (const Property& property : scriptProperties()) {
        if (usableProperty(property, pageAllowed, PropertyAccess::Read)) {
            values.push_back({property.name, valueOf(property)});
        }
    }
    return values;
}

PropertyValues changedBetween(const PropertyValues& before, const PropertyValues& after) {
    PropertyValues changed;
    // Both come in the table's order with the same names.
    for (std::size_t i = 0; i < after.size(); ++i) {
        // Compares by position, not by looking names up; entries past the end of before count as
        // changed.
        if (i >= before.size() || before[i] != after[i]) changed.push_back(after[i]);
    }
    return changed;
}

}  // namespace webatm::native
