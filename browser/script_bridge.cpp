/*
 * Shows plug-in objects to JavaScriptCore as script objects and carries values across both ways.
 * Each such script object has a Handle as its private data, naming the bridge, the NPObject and,
 * for a method function, the method. The engine's callbacks fetch the Handle, convert with
 * toPlugin, go through the object_calls functions and convert back with toScript. live_ and
 * handedOver_ record what has crossed, so the destructor can cut both sides loose even when the
 * script's objects are collected later.
 */
#include "browser/script_bridge.h"

#include <climits>
#include <cmath>
#include <vector>

#include "browser/object_calls.h"
#include "browser/script_object.h"
#include "browser/script_observer.h"
#include "browser/script_text.h"
#include "browser/services.h"

namespace webatm::host {

// The class callbacks, with access to the bridge's insides.
class ScriptBridgeCallbacks {
public:
    using Handle = ScriptBridge::Handle;

    static Handle* handleOf(JSObjectRef object) { return static_cast<Handle*>(JSObjectGetPrivate(object)); }

    // Numeric keys reach the plug-in as integer identifiers, as in a browser.
    static NPIdentifier identifierOf(const std::string& key) {
        // "12" becomes the integer 12, while "007", "-1" and "1.5" stay strings because they are
        // not how a script writes an index. Nine digits reach at most 999999999, so stoi cannot
        // overflow an int.
        if (!key.empty() && key.size() <= 9 && key.find_first_not_of("0123456789") == std::string::npos &&
            (key == "0" || key[0] != '0'))
            return intIdentifier(std::stoi(key));
        return stringIdentifier(key);
    }

    // The plug-in's own message when it set one, else ours; as an Error
    // thrown at the script line that made the access.
    static JSValueRef fail(JSContextRef ctx, JSValueRef* exception, const std::string& ours) {
        // Taken even if it turns out empty. Taking it clears the slot, so this message is not
        // reported for a later failure.
        std::string theirs = takeException();
        throwError(ctx, exception, theirs.empty() ? ours : theirs);
        return nullptr;
    }

    static void throwError(JSContextRef ctx, JSValueRef* exception, const std::string& message) {
        JSValueRef text = makeScriptString(ctx, message);
        *exception = JSObjectMakeError(ctx, 1, &text, nullptr);
    }

    static std::optional<std::vector<Value>> argumentsOf(ScriptBridge& bridge, std::size_t count,
                                                         const JSValueRef values[], std::string& reason) {
        std::vector<Value> args;
        for (std::size_t i = 0; i < count; ++i) {
            std::optional<Value> v = bridge.toPlugin(values[i], reason);
            // One value that cannot cross stops the whole call before the plug-in is reached;
            // reason then says why.
            if (!v) return std::nullopt;
            args.push_back(std::move(*v));
        }
        return args;
    }

    // Answers for methods as well as properties, since a script reads a method as a property
    // before calling it. False lets the engine look further, so names such as toString can come
    // from the prototype.
    static bool has(JSContextRef, JSObjectRef object, JSStringRef name) {
        Handle* h = handleOf(object);
        if (!h || !h->object) return false;
        NPIdentifier id = identifierOf(utf8Of(name));
        return objectHasProperty(h->object, id) || objectHasMethod(h->object, id);
    }

    // A property of the plug-in object, else a method function.
    static JSValueRef get(JSContextRef ctx, JSObjectRef object, JSStringRef nameRef, JSValueRef* exception) {
        Handle* h = handleOf(object);
        if (!h || !h->object) return nullptr;
        std::string name = utf8Of(nameRef);
        NPIdentifier id = identifierOf(name);
        ScriptBridge& bridge = *h->bridge;
        // Properties come first: a name that is both gives the property's value.
        if (objectHasProperty(h->object, id)) {
            std::optional<Value> v = objectGet(h->object, id);
            // The observer hears of failed reads too, as nullopt, so it is told before fail
            // throws.
            if (ScriptObserver* observer = bridge.observer_) observer->propertyRead(name, v);
            if (!v) return fail(ctx, exception, "Error getting property " + name + " of the plug-in object");
            return bridge.toScript(*v);
        }
        // Each read makes a new function with its own reference on the object, so it can be called
        // after the script has dropped the object itself.
        if (objectHasMethod(h->object, id)) return bridge.make(bridge.methodClass_, h->object, name);
        return JSValueMakeUndefined(ctx);  // has() said yes a moment ago
    }

    static bool set(JSContextRef ctx, JSObjectRef object, JSStringRef nameRef, JSValueRef value,
                    JSValueRef* exception) {
        Handle* h = handleOf(object);
        if (!h || !h->object) return false;
        std::string name = utf8Of(nameRef);
        std::string reason;
        std::optional<Value> v = h->bridge->toPlugin(value, reason);
        if (!v) {
            throwError(ctx, exception, reason);
            // True means the write was dealt with. False would let the engine store the value on
            // the script object, past the plug-in.
            return true;
        }
        bool accepted = objectSet(h->object, identifierOf(name), *v);
        if (ScriptObserver* observer = h->bridge->observer_) observer->propertyWritten(name, *v, accepted);
        if (!accepted) fail(ctx, exception, "Error setting property " + name + " of the plug-in object");
        return true;
    }

    // A method function (the object it was read from and its name), or the
    // object itself called as a function.
    static JSValueRef call(JSContextRef ctx, JSObjectRef callee, JSObjectRef, std::size_t argc,
                           const JSValueRef argv[], JSValueRef* exception) {
        Handle* h = handleOf(callee);
        // The object is null once the bridge has ended. This test must come before h->bridge is
        // used, which is null by then as well.
        if (!h || !h->object) return fail(ctx, exception, "the page has ended");
        std::string reason;
        std::optional<std::vector<Value>> args = argumentsOf(*h->bridge, argc, argv, reason);
        if (!args) {
            throwError(ctx, exception, reason);
            return nullptr;
        }
        // An empty name marks the wrapper of the object itself, made by wrap(), so it is called as
        // a function. The observer is not told of these calls.
        if (h->method.empty()) {
            std::optional<Value> r = objectInvokeDefault(h->object, *args);
            if (!r) return fail(ctx, exception, "Error calling the plug-in object");
            return h->bridge->toScript(*r);
        }
        std::optional<Value> r = objectInvoke(h->object, identifierOf(h->method), *args);
        if (ScriptObserver* observer = h->bridge->observer_) observer->methodCalled(h->object, h->method, r);
        if (!r) return fail(ctx, exception, "Error calling method " + h->method + " on the plug-in object");
        return h->bridge->toScript(*r);
    }
};

ScriptBridge::ScriptBridge(JSContextRef ctx, ScriptObserver* observer) : ctx_(ctx), observer_(observer) {
    using C = ScriptBridgeCallbacks;
    JSClassDefinition object = kJSClassDefinitionEmpty;
    object.className = "PluginObject";
    object.hasProperty = C::has;
    object.getProperty = C::get;
    object.setProperty = C::set;
    object.callAsFunction = C::call;
    // Both classes share this finalizer, as both keep a Handle as private data.
    object.finalize = finalize;
    objectClass_ = JSClassCreate(&object);

    JSClassDefinition method = kJSClassDefinitionEmpty;
    method.className = "PluginMethod";
    method.callAsFunction = C::call;
    method.finalize = finalize;
    methodClass_ = JSClassCreate(&method);
}

ScriptBridge::~ScriptBridge() {
    // Script objects can outlive the bridge until the engine collects them. Their handles are
    // emptied but not deleted here, so the finalizer neither releases the object again nor touches
    // live_.
    for (Handle* h : live_) {
        if (h->object) releaseObject(h->object);
        h->object = nullptr;
        h->bridge = nullptr;  // the finalizer, if it still comes, only frees the handle
    }
    for (NPObject* obj : handedOver_) {
        // Retiring comes before the release, which may free the object if the plug-in holds no
        // reference.
        retireScriptObject(obj);
        releaseObject(obj);
    }
    JSClassRelease(objectClass_);
    JSClassRelease(methodClass_);
}

JSObjectRef ScriptBridge::make(JSClassRef cls, NPObject* obj, std::string method) {
    // The handle's own reference, given back by finalize or by the bridge's destructor, whichever
    // comes first.
    auto* h = new Handle{this, retainObject(obj), std::move(method)};
    live_.insert(h);
    return JSObjectMake(ctx_, cls, h);
}

void ScriptBridge::finalize(JSObjectRef object) {
    auto* h = static_cast<Handle*>(JSObjectGetPrivate(object));
    if (!h) return;
    // Taken out of live_ before the delete, or the destructor would later follow a dangling
    // pointer.
    if (h->bridge) h->bridge->live_.erase(h);
    if (h->object) releaseObject(h->object);
    delete h;
}

JSObjectRef ScriptBridge::wrap(NPObject* obj) { return make(objectClass_, obj, {}); }

JSValueRef ScriptBridge::toScript(const Value& value) {
    switch (value.type()) {
    case Value::Type::Void: return JSValueMakeUndefined(ctx_);
    case Value::Type::Null: return JSValueMakeNull(ctx_);
    case Value::Type::Bool: return JSValueMakeBoolean(ctx_, value.asBool());
    case Value::Type::Int32: return JSValueMakeNumber(ctx_, value.asInt());
    case Value::Type::Double: return JSValueMakeNumber(ctx_, value.asDouble());
    case Value::Type::String: return makeScriptString(ctx_, value.asString());
    case Value::Type::Object:
        // An object the page itself handed over comes back as the same script object, so === still
        // holds. A plug-in object gets a new wrapper each time, so two reads of it are not === to
        // each other.
        if (JSObjectRef own = scriptObjectOf(value.asObject(), *this)) return own;
        return wrap(value.asObject());
    }
    return JSValueMakeUndefined(ctx_);
}

// Converts by the script type. reason is written only when the answer is nullopt.
std::optional<Value> ScriptBridge::toPlugin(JSValueRef value, std::string& reason) {
    switch (JSValueGetType(ctx_, value)) {
    case kJSTypeUndefined: return Value();
    case kJSTypeNull: return Value::null();
    case kJSTypeBoolean: return Value(JSValueToBoolean(ctx_, value));
    case kJSTypeNumber: {
        double d = JSValueToNumber(ctx_, value, nullptr);
        // 3 and 3.0 are one number to a script and become Int32, while 2.5, NaN and 2147483648
        // stay Double. Negative zero stays Double too, because an Int32 would lose its sign.
        bool integral = std::isfinite(d) && d == std::trunc(d) && d >= INT32_MIN && d <= INT32_MAX &&
                        !(d == 0 && std::signbit(d));
        return integral ? Value(static_cast<int32_t>(d)) : Value(d);
    }
    case kJSTypeString: return Value(utf8Of(ctx_, value));
    case kJSTypeObject: {
        JSObjectRef object = JSValueToObject(ctx_, value, nullptr);
        if (JSValueIsObjectOfClass(ctx_, value, objectClass_)) {
            Handle* h = ScriptBridgeCallbacks::handleOf(object);
            if (h && h->object) return Value::object(h->object);
            // A wrapper whose object is already released ends in the refusal below.
            break;
        }
        // A function too: the plug-in may call it (NPN_InvokeDefault).
        NPObject* standIn = createScriptObject(*this, ctx_, object);
        handedOver_.insert(retainObject(standIn));  // retired when the page ends
        Value v = Value::object(standIn);
        // Gives back the reference from the creation, once the Value is made; the one in
        // handedOver_ stays until the bridge ends.
        releaseObject(standIn);
        return v;
    }
    default: break;
    }
    // Reached by types without a case above, such as symbols, and by released wrappers.
    reason = "this script value cannot be handed to the plug-in";
    return std::nullopt;
}

}  // namespace webatm::host
