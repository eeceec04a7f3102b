/*
 * Lets a plug-in use a page's script object through the NPObject interface. createScriptObject
 * ties an NPObject to a JavaScriptCore object and protects that object from collection; the class
 * functions then translate names and values through the bridge. Retiring, either directly or when
 * the NPObject is deallocated, drops the protection, after which the property and call functions
 * answer false. The context must therefore still be alive when an object is retired.
 */
#include "browser/script_object.h"

#include <string>
#include <vector>

#include "browser/browser_class.h"
#include "browser/script_bridge.h"
#include "browser/script_text.h"
#include "browser/services.h"

namespace webatm::host {
namespace {

struct ScriptObject {
    NPObject base;  // first, so the NPObject* is the ScriptObject*
    // Not owned. It converts values both ways and also marks which page the object belongs to.
    ScriptBridge* bridge = nullptr;
    JSContextRef ctx = nullptr;
    JSObjectRef object = nullptr;  // protected from collection; null once retired
};

// Valid only for an NPObject whose class is scriptObjectClass, which scriptObjectOf checks before
// it casts.
ScriptObject* of(NPObject* obj) { return reinterpret_cast<ScriptObject*>(obj); }

// Called through createobject. The fields start out null and createScriptObject fills them in;
// until then the object answers like a retired one.
NPObject* allocate(NPP, NPClass*) { return &(new ScriptObject)->base; }

void deallocate(NPObject* obj) {
    // Must come before the delete: the protection would otherwise outlast the struct that
    // remembers it. If the object was retired earlier, this does nothing.
    retireScriptObject(obj);
    delete of(obj);
}

// An identifier is either a string or an integer. An integer becomes its decimal text, since
// JavaScript treats object[3] and object["3"] as the same property.
std::string keyOf(NPIdentifier id) {
    const NPNetscapeFuncs& f = browserFunctions();
    if (f.identifierisstring(id)) return identifierName(id);
    return std::to_string(f.intfromidentifier(id));
}

bool hasProperty(NPObject* obj, NPIdentifier name) {
    ScriptObject* s = of(obj);
    if (!s->object) return false;
    ScriptString key(keyOf(name));
    // Inherited properties count too, so a plain object also has "toString".
    return JSObjectHasProperty(s->ctx, s->object, key);
}

// A variant the plug-in owns: strings in browser memory, objects with a
// reference of their own.
bool giveVariant(const Value& value, NPVariant* out) {
    if (value.isString()) {
        // The text in value ends with value, so the plug-in gets a copy it can release itself. The
        // length is passed along, and a failed allocation answers false.
        char* text = copyToBrowserMemory(value.asString());
        if (!text) return false;
        STRINGN_TO_NPVARIANT(text, value.asString().size(), *out);
        return true;
    }
    *out = value.borrowVariant();
    // A borrowed variant carries no reference of its own; the plug-in will release this one when
    // it is done.
    if (value.isObject()) retainObject(value.asObject());
    return true;
}

bool getProperty(NPObject* obj, NPIdentifier name, NPVariant* result) {
    ScriptObject* s = of(obj);
    // Also covers a retired object. An absent property answers false instead of giving undefined.
    if (!hasProperty(obj, name)) return false;
    ScriptString key(keyOf(name));
    JSValueRef exception = nullptr;
    JSValueRef v = JSObjectGetProperty(s->ctx, s->object, key, &exception);
    std::string reason;
    // A getter that throws and a value with no plug-in form end the same way, as false; the reason
    // text is not passed on.
    std::optional<Value> value = exception ? std::nullopt : s->bridge->toPlugin(v, reason);
    return value && giveVariant(*value, result);
}

bool setProperty(NPObject* obj, NPIdentifier name, const NPVariant* value) {
    ScriptObject* s = of(obj);
    if (!s->object) return false;
    ScriptString key(keyOf(name));
    JSValueRef exception = nullptr;
    // There is no check that the property exists, so a new name adds one to the page's object.
    JSObjectSetProperty(s->ctx, s->object, key, s->bridge->toScript(Value::fromVariant(*value)),
                        kJSPropertyAttributeNone, &exception);
    return exception == nullptr;
}

// A function of the page called by the plug-in (NPN_InvokeDefault), as a
// browser calls it: the arguments converted, its result given back. What
// it throws is the page's own business, as in a browser.
bool invokeDefault(NPObject* obj, const NPVariant* args, uint32_t count, NPVariant* result) {
    ScriptObject* s = of(obj);
    // A plain object is not callable and answers false before any argument is converted.
    if (!s->object || !JSObjectIsFunction(s->ctx, s->object)) return false;
    std::vector<JSValueRef> values;
    for (uint32_t i = 0; i < count; ++i) values.push_back(s->bridge->toScript(Value::fromVariant(args[i])));
    JSValueRef exception = nullptr;
    // With a null this, the function runs with the global object as this, as a plain call does in
    // non-strict code.
    JSValueRef v = JSObjectCallAsFunction(s->ctx, s->object, nullptr, values.size(), values.data(), &exception);
    if (exception) return false;
    std::string reason;
    std::optional<Value> value = s->bridge->toPlugin(v, reason);
    // The function has already run, so a result that cannot be converted is given as void and the
    // call still counts as made.
    if (!value) {
        VOID_TO_NPVARIANT(*result);
        return true;
    }
    return giveVariant(*value, result);
}

// There is one class for all these objects, and its address is how scriptObjectOf recognises them.
NPClass scriptObjectClass =
    browserClass({allocate, deallocate, hasProperty, getProperty, setProperty, invokeDefault});

}  // namespace

NPObject* createScriptObject(ScriptBridge& bridge, JSContextRef ctx, JSObjectRef object) {
    NPObject* obj = browserFunctions().createobject(nullptr, &scriptObjectClass);
    ScriptObject* s = of(obj);
    s->bridge = &bridge;
    s->ctx = ctx;
    s->object = object;
    // Paired with the unprotect in retireScriptObject: one protection per NPObject, so two
    // NPObjects for the same script object each hold their own.
    JSValueProtect(ctx, object);
    return obj;
}

JSObjectRef scriptObjectOf(NPObject* obj, const ScriptBridge& bridge) {
    // The order matters: null first, then the class, and only then the cast that reads the bridge.
    // An object of another page is turned away, and a retired one gives null through its empty
    // field.
    if (!obj || obj->_class != &scriptObjectClass || of(obj)->bridge != &bridge) return nullptr;
    return of(obj)->object;
}

// May be called more than once: clearing the field makes a second call return early, so the
// protection is dropped exactly once. The NPObject itself lives on until its references are gone.
void retireScriptObject(NPObject* obj) {
    ScriptObject* s = of(obj);
    if (!s->object) return;
    JSValueUnprotect(s->ctx, s->object);
    s->object = nullptr;
}

}  // namespace webatm::host
