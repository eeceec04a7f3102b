// The bridge between the page's JavaScript (duktape) and NPRuntime: a plug-in
// object appears to the script as it does in a browser, its properties read
// and written and its methods called by name; values cross in both
// directions as NPRuntime variants.
#ifndef WEBATM_HOST_SCRIPT_BRIDGE_H
#define WEBATM_HOST_SCRIPT_BRIDGE_H

#include <duktape.h>

#include <optional>
#include <string>

#include "browser/value.h"
#include "npapi/npruntime.h"

namespace webatm::host {

class ScriptObserver;

// The observer told of every method call and property access on plug-in
// objects of this heap, and of the page's server requests (null: none).
// It must outlive the heap or be unset first.
void setScriptObserver(duk_context* ctx, ScriptObserver* observer);
ScriptObserver* scriptObserver(duk_context* ctx);

// Pushes a script object standing for obj; it holds one reference, released
// when the script object is collected or the heap ends.
void pushPluginObject(duk_context* ctx, NPObject* obj);

// Pushes the value as the script sees it: void → undefined, Int32 and Double
// → number, String → string (embedded NULs kept), Object → plug-in object.
void pushValue(duk_context* ctx, const Value& value);

// The script value at idx as a variant: integral numbers in the 32-bit range
// become Int32 and other numbers Double; strings String, booleans Bool,
// null Null, undefined Void, plug-in objects Object. nullopt (with the
// reason) for a value the plug-in cannot take, such as a script function.
std::optional<Value> scriptToValue(duk_context* ctx, duk_idx_t idx, std::string& reason);

}  // namespace webatm::host

#endif
