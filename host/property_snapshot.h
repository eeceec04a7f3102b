// The properties a page may read, with their values now; and what changed
// between two such snapshots, so the page's mirror of the state stays exact.
#pragma once

#include "card/properties.h"
#include "host/property_values.h"

namespace webatm::native {

PropertyValue valueOf(const Property& property);

// Every property the page may read, in the page's order: all of them for
// an allowed page, SupportURL only for a refused one.
PropertyValues readableProperties(bool pageAllowed);

// The entries of after whose value differs from before's entry of that
// name (both taken by readableProperties with the same pageAllowed).
PropertyValues changedBetween(const PropertyValues& before, const PropertyValues& after);

}  // namespace webatm::native
