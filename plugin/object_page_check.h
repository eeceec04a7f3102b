// The site rule for a plug-in object: the page that owns it.
#pragma once

#include "npapi/npruntime.h"

namespace webatm {

// The site check for the page whose instance created this object, against
// the configured allowed host.
bool objectPageAllowed(const NPObject* object);

}  // namespace webatm
