// Writes a page's value into a property with the plug-in's conversions: an
// integer property takes a number (truncated as a script number) or a
// boolean (0 or 1), a text property takes a string (up to its first NUL).
#pragma once

#include "card/properties.h"
#include "host/request.h"

namespace webatm::native {

// False, and nothing written, for a value of another kind.
bool writeProperty(const Property& property, const PageValue& value);

}  // namespace webatm::native
