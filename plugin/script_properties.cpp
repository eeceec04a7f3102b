/*
 * Serves the page's reads and writes of properties through one table, scriptProperties(), whose
 * order the interned identifiers share. A get or set first finds the property by name, then lets
 * usableProperty decide with the page's site check and the kind of access, and only then converts
 * the value. Text crosses the boundary as a copy in each direction.
 */
#include "plugin/script_properties.h"

#include <cstring>
#include <string_view>

#include "card/properties.h"
#include "plugin/boundary.h"
#include "plugin/identifier_slots.h"
#include "plugin/npn_gate.h"
#include "plugin/object_page_check.h"
#include "plugin/variant_convert.h"
#include "service/property_access.h"

namespace webatm {

namespace {

IdentifierSlots<kPropertyCount> propertySlots;

// The property the object may use under that name that way, or nullptr.
const Property* objectProperty(NPObject* object, NPIdentifier name, PropertyAccess access) {
    int index = propertySlots.find(name);
    if (index < 0) return nullptr;
    const Property& property = scriptProperties()[static_cast<std::size_t>(index)];
    return usableProperty(property, objectPageAllowed(object), access);
}

// A text value is copied before result is touched, so when memory runs out the read fails and
// result stays as it was.
bool readProperty(const Property& property, NPVariant& result) {
    if (property.type == PropertyType::Integer) {
        INT32_TO_NPVARIANT(property.getInteger(), result);
        return true;
    }
    std::string_view text = property.getText();
    char* copy = getchararray(text);  // owned by the browser from here on
    if (!copy) return false;
    STRINGN_TO_NPVARIANT(copy, text.size(), result);
    return true;
}

bool writeProperty(const Property& property, const NPVariant& value) {
    if (property.type == PropertyType::Integer) {
        property.putInteger(get_NPVARIANT_TO_INT(value));
        return true;
    }
    // A value that is no string is refused rather than guessed at.
    char* text = NPVariant2BSTR(value);
    if (!text) return false;
    // Frees the converted text on each way out, including an exception from putText, which would
    // otherwise skip the release on its way to catchAtBoundary.
    struct FreeAfterUse {
        char* block;
        ~FreeAfterUse() { NPN_MemFree(block); }
    } owner{text};
    // The view ends at the first zero byte and points into a block freed on return, so putText has
    // to copy what it wants to keep.
    property.putText(std::string_view(text, std::strlen(text)));
    return true;
}

}  // namespace

void internPropertyNames() {
    propertySlots.intern([](std::size_t i) { return scriptProperties()[i].name; });
}

// Looks at the name alone: a page that fails the site check still sees that the property exists,
// though reading it may then fail.
bool scriptableHasProperty(NPObject*, NPIdentifier name) { return propertySlots.find(name) >= 0; }

bool scriptableGetProperty(NPObject* object, NPIdentifier name, NPVariant* result) {
    return catchAtBoundary(false, [&] {
        const Property* property = objectProperty(object, name, PropertyAccess::Read);
        return property && readProperty(*property, *result);
    });
}

bool scriptableSetProperty(NPObject* object, NPIdentifier name, const NPVariant* value) {
    return catchAtBoundary(false, [&] {
        const Property* property = objectProperty(object, name, PropertyAccess::Write);
        return property && writeProperty(*property, *value);
    });
}

}  // namespace webatm
