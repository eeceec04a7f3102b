// Which property a page may read or write, whichever face the page came
// through. The values themselves go through the Property's accessors
// (card/properties.h); converting a page's value to the property's type is
// the face's business.
#pragma once

#include <string_view>

#include "card/properties.h"

namespace webatm {

enum class PropertyAccess : uint8_t { Read, Write };

// The property itself when the page may use it that way, or nullptr. A page
// that failed the site check (pageAllowed false) may use SupportURL only,
// which holds the outcome of that check. No page may write while a method
// runs (see call_guard.h); reads go on.
const Property* usableProperty(const Property& property, bool pageAllowed, PropertyAccess access);
// The same by name (compared exactly); nullptr for a name that is no property.
const Property* usablePropertyNamed(std::string_view name, bool pageAllowed, PropertyAccess access);

}  // namespace webatm
