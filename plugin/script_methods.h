// The method callbacks of the script class, over the method table of the
// service core.
#pragma once

#include <cstdint>

#include "npapi/npruntime.h"
#include "service/method_table.h"

namespace webatm {

// Fetches the browser's identifier of every method name.
void internMethodNames();

bool scriptableHasMethod(NPObject* object, NPIdentifier name);
// Runs the method for the object's page and gives back its result code as
// an Int32; false for a name without a card operation.
bool scriptableInvoke(NPObject* object, NPIdentifier name, const NPVariant* args,
                      uint32_t argCount, NPVariant* result);

}  // namespace webatm
