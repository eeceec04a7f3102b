// The bridge between the page's JavaScript (JavaScriptCore) and NPRuntime: a
// plug-in object appears to the script as it does in a browser, its
// properties read and written and its methods called by name; values cross
// in both directions as NPRuntime variants.
#ifndef WEBATM_HOST_SCRIPT_BRIDGE_H
#define WEBATM_HOST_SCRIPT_BRIDGE_H

#include <JavaScriptCore/JavaScript.h>

#include <optional>
#include <set>
#include <string>

#include "browser/value.h"
#include "npapi/npruntime.h"

namespace webatm::host {

class ScriptObserver;

class ScriptBridge {
public:
    // The observer is told of every method call and property access on
    // plug-in objects and of the page's server requests (null: none); it
    // must outlive the bridge.
    ScriptBridge(JSContextRef ctx, ScriptObserver* observer);
    ScriptBridge(const ScriptBridge&) = delete;
    ScriptBridge& operator=(const ScriptBridge&) = delete;
    // Gives back every reference the script still holds on plug-in objects,
    // and retires the script objects handed to the plug-in, before the
    // script's heap goes.
    ~ScriptBridge();

    ScriptObserver* observer() const { return observer_; }

    // A script object standing for obj; it holds one reference, released
    // when the script object is collected or the bridge ends.
    JSObjectRef wrap(NPObject* obj);

    // The value as the script sees it: void → undefined, Int32 and Double →
    // number, String → string (embedded NULs kept), Object → the plug-in
    // object (or the page's own object that was handed to the plug-in).
    JSValueRef toScript(const Value& value);

    // The script value as a variant: integral numbers in the 32-bit range
    // become Int32 and other numbers Double; strings String, booleans Bool,
    // null Null, undefined Void, plug-in objects Object, other script objects
    // an Object of the browser that stands for them. nullopt (with the
    // reason) for a value the plug-in cannot take: a script function, a
    // symbol.
    std::optional<Value> toPlugin(JSValueRef value, std::string& reason);

    // What a script object that stands for an NPObject holds: the object,
    // and for a method function its name.
    struct Handle {
        ScriptBridge* bridge;
        NPObject* object;  // null once released
        std::string method;
    };

private:
    JSObjectRef make(JSClassRef cls, NPObject* obj, std::string method);
    static void finalize(JSObjectRef object);

    JSContextRef ctx_;
    ScriptObserver* observer_;
    JSClassRef objectClass_;
    JSClassRef methodClass_;
    std::set<Handle*> live_;
    std::set<NPObject*> handedOver_;  // page objects the plug-in may hold
    friend class ScriptBridgeCallbacks;
};

}  // namespace webatm::host

#endif
