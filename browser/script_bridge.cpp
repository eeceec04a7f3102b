#include "browser/script_bridge.h"

#include <cmath>
#include <climits>
#include <vector>

#include "browser/object_calls.h"
#include "browser/script_observer.h"
#include "browser/services.h"

namespace webatm::host {
namespace {

// Where a script object keeps its plug-in object, and a method function the
// script object it belongs to and its name.
#define NPOBJECT_KEY DUK_HIDDEN_SYMBOL("npobject")
#define OWNER_KEY DUK_HIDDEN_SYMBOL("owner")
#define METHOD_KEY DUK_HIDDEN_SYMBOL("method")
#define OBSERVER_KEY DUK_HIDDEN_SYMBOL("observer")

NPObject* objectOfTarget(duk_context* ctx, duk_idx_t target) {
    duk_get_prop_literal(ctx, target, NPOBJECT_KEY);
    auto* obj = static_cast<NPObject*>(duk_get_pointer(ctx, -1));
    duk_pop(ctx);
    return obj;
}

// Numeric keys reach the plug-in as integer identifiers, as in a browser.
NPIdentifier identifierOf(const std::string& key) {
    if (!key.empty() && key.size() <= 9 && key.find_first_not_of("0123456789") == std::string::npos &&
        (key == "0" || key[0] != '0'))
        return intIdentifier(std::stoi(key));
    return stringIdentifier(key);
}

// The plug-in's own message when it set one, else ours.
std::string failure(const std::string& ours) {
    std::string theirs = takeException();
    return theirs.empty() ? ours : theirs;
}

std::optional<std::vector<Value>> argumentsFrom(duk_context* ctx, duk_idx_t first,
                                                duk_idx_t count, std::string& reason) {
    std::vector<Value> args;
    for (duk_idx_t i = 0; i < count; ++i) {
        std::optional<Value> v = scriptToValue(ctx, first + i, reason);
        if (!v) return std::nullopt;
        args.push_back(std::move(*v));
    }
    return args;
}

// A callback's work returns an error message, empty on success; the error
// is thrown only after the work's C++ objects have ended, since duktape
// unwinds with longjmp.
using Work = std::string (*)(duk_context*, duk_ret_t& pushed);

template <Work work>
duk_ret_t throwing(duk_context* ctx) {
    {
        duk_ret_t pushed = 0;
        std::string error = work(ctx, pushed);
        if (error.empty()) return pushed;
        duk_push_lstring(ctx, error.data(), error.size());
    }
    // No C source position: the error points at the script line that made the call.
    duk_push_error_object_raw(ctx, DUK_ERR_ERROR, nullptr, 0, "%s", duk_get_string(ctx, -1));
    return duk_throw(ctx);
}

// A method function: its owner and name are its own properties.
std::string callMethod(duk_context* ctx, duk_ret_t& pushed) {
    duk_idx_t argc = duk_get_top(ctx);
    duk_push_current_function(ctx);
    duk_get_prop_literal(ctx, -1, OWNER_KEY);
    NPObject* obj = objectOfTarget(ctx, -1);
    duk_get_prop_literal(ctx, -2, METHOD_KEY);
    std::string name = duk_safe_to_string(ctx, -1);
    duk_pop_3(ctx);
    std::string reason;
    std::optional<std::vector<Value>> args = argumentsFrom(ctx, 0, argc, reason);
    if (!args) return reason;
    std::optional<Value> r = objectInvoke(obj, identifierOf(name), *args);
    if (ScriptObserver* observer = scriptObserver(ctx)) observer->methodCalled(obj, name, r);
    if (!r) return failure("Error calling method " + name + " on the plug-in object");
    pushValue(ctx, *r);
    pushed = 1;
    return {};
}

// get(target, key, receiver): a property of the plug-in object, else a
// method function, else the target's own (toString and the like).
std::string trapGet(duk_context* ctx, duk_ret_t& pushed) {
    pushed = 1;
    NPObject* obj = objectOfTarget(ctx, 0);
    if (obj && duk_is_string(ctx, 1)) {
        std::string name = duk_get_string(ctx, 1);
        NPIdentifier id = identifierOf(name);
        if (objectHasProperty(obj, id)) {
            std::optional<Value> v = objectGet(obj, id);
            if (ScriptObserver* observer = scriptObserver(ctx)) observer->propertyRead(name, v);
            if (!v) return failure("Error getting property " + name + " of the plug-in object");
            pushValue(ctx, *v);
            return {};
        }
        if (objectHasMethod(obj, id)) {
            duk_push_c_function(ctx, throwing<callMethod>, DUK_VARARGS);
            duk_dup(ctx, 0);
            duk_put_prop_literal(ctx, -2, OWNER_KEY);
            duk_push_lstring(ctx, name.data(), name.size());
            duk_put_prop_literal(ctx, -2, METHOD_KEY);
            return {};
        }
    }
    duk_dup(ctx, 1);
    duk_get_prop(ctx, 0);
    return {};
}

// set(target, key, value, receiver)
std::string trapSet(duk_context* ctx, duk_ret_t& pushed) {
    pushed = 1;
    NPObject* obj = objectOfTarget(ctx, 0);
    if (!obj || !duk_is_string(ctx, 1)) {
        duk_dup(ctx, 1);
        duk_dup(ctx, 2);
        duk_put_prop(ctx, 0);
        duk_push_true(ctx);
        return {};
    }
    std::string name = duk_get_string(ctx, 1);
    std::string reason;
    std::optional<Value> v = scriptToValue(ctx, 2, reason);
    if (!v) return reason;
    bool accepted = objectSet(obj, identifierOf(name), *v);
    if (ScriptObserver* observer = scriptObserver(ctx)) observer->propertyWritten(name, *v, accepted);
    if (!accepted)
        return failure("Error setting property " + name + " of the plug-in object");
    duk_push_true(ctx);
    return {};
}

// has(target, key)
duk_ret_t trapHas(duk_context* ctx) {
    bool found = false;
    NPObject* obj = objectOfTarget(ctx, 0);
    if (obj && duk_is_string(ctx, 1)) {
        NPIdentifier id = identifierOf(duk_get_string(ctx, 1));
        found = objectHasProperty(obj, id) || objectHasMethod(obj, id);
    }
    if (!found) {
        duk_dup(ctx, 1);
        found = duk_has_prop(ctx, 0);
    }
    duk_push_boolean(ctx, found);
    return 1;
}

// apply(target, this, arguments): the object called as a function.
std::string trapApply(duk_context* ctx, duk_ret_t& pushed) {
    NPObject* obj = objectOfTarget(ctx, 0);
    auto argc = static_cast<duk_idx_t>(duk_get_length(ctx, 2));
    for (duk_idx_t i = 0; i < argc; ++i) duk_get_prop_index(ctx, 2, static_cast<duk_uarridx_t>(i));
    std::string reason;
    std::optional<std::vector<Value>> args = argumentsFrom(ctx, 3, argc, reason);
    if (!args) return reason;
    std::optional<Value> r = objectInvokeDefault(obj, *args);
    if (!r) return failure("Error calling the plug-in object");
    pushValue(ctx, *r);
    pushed = 1;
    return {};
}

duk_ret_t finalizeTarget(duk_context* ctx) {
    if (NPObject* obj = objectOfTarget(ctx, 0)) {
        duk_push_pointer(ctx, nullptr);
        duk_put_prop_literal(ctx, 0, NPOBJECT_KEY);
        releaseObject(obj);
    }
    return 0;
}

duk_ret_t targetBody(duk_context*) { return 0; }

}  // namespace

void setScriptObserver(duk_context* ctx, ScriptObserver* observer) {
    duk_push_global_stash(ctx);
    duk_push_pointer(ctx, observer);
    duk_put_prop_literal(ctx, -2, OBSERVER_KEY);
    duk_pop(ctx);
}

ScriptObserver* scriptObserver(duk_context* ctx) {
    duk_push_global_stash(ctx);
    duk_get_prop_literal(ctx, -1, OBSERVER_KEY);
    auto* observer = static_cast<ScriptObserver*>(duk_get_pointer(ctx, -1));
    duk_pop_2(ctx);
    return observer;
}

void pushPluginObject(duk_context* ctx, NPObject* obj) {
    duk_push_c_function(ctx, targetBody, DUK_VARARGS);  // callable, so the object can be called
    duk_push_pointer(ctx, retainObject(obj));
    duk_put_prop_literal(ctx, -2, NPOBJECT_KEY);
    duk_push_c_function(ctx, finalizeTarget, 1);
    duk_set_finalizer(ctx, -2);

    duk_push_object(ctx);
    const duk_function_list_entry traps[] = {
        {"get", throwing<trapGet>, 3},
        {"set", throwing<trapSet>, 4},
        {"has", trapHas, 2},
        {"apply", throwing<trapApply>, 3},
        {nullptr, nullptr, 0}};
    duk_put_function_list(ctx, -1, traps);
    duk_push_proxy(ctx, 0);
}

void pushValue(duk_context* ctx, const Value& value) {
    switch (value.type()) {
    case Value::Type::Void: duk_push_undefined(ctx); break;
    case Value::Type::Null: duk_push_null(ctx); break;
    case Value::Type::Bool: duk_push_boolean(ctx, value.asBool()); break;
    case Value::Type::Int32: duk_push_int(ctx, value.asInt()); break;
    case Value::Type::Double: duk_push_number(ctx, value.asDouble()); break;
    case Value::Type::String:
        duk_push_lstring(ctx, value.asString().data(), value.asString().size());
        break;
    case Value::Type::Object: pushPluginObject(ctx, value.asObject()); break;
    }
}

std::optional<Value> scriptToValue(duk_context* ctx, duk_idx_t idx, std::string& reason) {
    switch (duk_get_type(ctx, idx)) {
    case DUK_TYPE_UNDEFINED: return Value();
    case DUK_TYPE_NULL: return Value::null();
    case DUK_TYPE_BOOLEAN: return Value(static_cast<bool>(duk_get_boolean(ctx, idx)));
    case DUK_TYPE_NUMBER: {
        double d = duk_get_number(ctx, idx);
        bool integral = std::isfinite(d) && d == std::trunc(d) && d >= INT32_MIN && d <= INT32_MAX &&
                        !(d == 0 && std::signbit(d));
        return integral ? Value(static_cast<int32_t>(d)) : Value(d);
    }
    case DUK_TYPE_STRING: {
        duk_size_t len = 0;
        const char* s = duk_get_lstring(ctx, idx, &len);
        return Value(std::string(s, len));
    }
    case DUK_TYPE_OBJECT: {
        duk_get_prop_literal(ctx, idx, NPOBJECT_KEY);
        auto* obj = static_cast<NPObject*>(duk_get_pointer(ctx, -1));
        duk_pop(ctx);
        if (obj) return Value::object(obj);
        break;
    }
    default: break;
    }
    reason = duk_is_function(ctx, idx) ? "a script function cannot be handed to the plug-in"
                                       : "this script value cannot be handed to the plug-in";
    return std::nullopt;
}

}  // namespace webatm::host
