/*
 * Judges the address stored with the object, not the latest page's GET_URL.
 */
#include "plugin/object_page_check.h"

#include "plugin/scriptable_object.h"
#include "service/site_check.h"

namespace webatm {

bool objectPageAllowed(const NPObject* object) { return pageAddressAllowed(pageAddressOf(object)); }

}  // namespace webatm
