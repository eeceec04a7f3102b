// Script access to any NPObject through its class callbacks, as a browser's
// script engine reaches a plug-in object. Results are copied into Values and
// then released with NPN_ReleaseVariantValue, so every string the plug-in
// hands over is freed by the browser.
#ifndef WEBATM_HOST_OBJECT_CALLS_H
#define WEBATM_HOST_OBJECT_CALLS_H

#include <optional>
#include <span>
#include <vector>

#include "browser/value.h"
#include "npapi/npruntime.h"

namespace webatm::host {

bool objectHasProperty(NPObject* obj, NPIdentifier name);
bool objectHasMethod(NPObject* obj, NPIdentifier name);
// nullopt when the callback answers false or the class has none.
std::optional<Value> objectGet(NPObject* obj, NPIdentifier name);
bool objectSet(NPObject* obj, NPIdentifier name, const Value& value);
std::optional<Value> objectInvoke(NPObject* obj, NPIdentifier name, std::span<const Value> args);
std::optional<Value> objectInvokeDefault(NPObject* obj, std::span<const Value> args);
std::optional<Value> objectConstruct(NPObject* obj, std::span<const Value> args);
bool objectRemoveProperty(NPObject* obj, NPIdentifier name);
std::optional<std::vector<NPIdentifier>> objectEnumerate(NPObject* obj);

}  // namespace webatm::host

#endif
