// The property callbacks of the script class, over the property table of
// the card layer.
#pragma once

#include "npapi/npruntime.h"

namespace webatm {

// Fetches the browser's identifier of every property name.
void internPropertyNames();

bool scriptableHasProperty(NPObject* object, NPIdentifier name);
// Both fail (false, nothing changed) for a name that is no property, when
// the browser has no memory, and for an object whose page fails the site
// check, except for SupportURL.
bool scriptableGetProperty(NPObject* object, NPIdentifier name, NPVariant* result);
bool scriptableSetProperty(NPObject* object, NPIdentifier name, const NPVariant* value);

}  // namespace webatm
