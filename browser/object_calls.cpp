/*
 * Calls an NPObject's class callbacks directly and turns what they give back into Values. A call
 * looks up the class, checks that the callback is there, lends its arguments as borrowed variants
 * and passes the result through takeResult, which copies and then releases it. A null object, a
 * null class or a missing callback gives the same answer as a callback that refuses, so a caller
 * can pass a null object without a check of its own.
 */
#include "browser/object_calls.h"

#include "browser/service_entries.h"
#include "browser/services.h"

namespace webatm::host {
namespace {

NPClass* classOf(NPObject* obj) { return obj ? obj->_class : nullptr; }

// The values as the borrowed variants a call passes; valid while args live.
std::vector<NPVariant> borrowAll(std::span<const Value> args) {
    // None of these variants is released after the call: the strings and objects in them still
    // belong to args.
    std::vector<NPVariant> out;
    out.reserve(args.size());
    for (const Value& v : args) out.push_back(v.borrowVariant());
    return out;
}

NPVariant voidVariant() {
    NPVariant v;
    VOID_TO_NPVARIANT(v);
    return v;
}

// The browser takes a result over: copy it, then release it.
std::optional<Value> takeResult(bool answered, NPVariant& result) {
    // After a refusal the result is neither read nor released, whatever the callback wrote there.
    if (!answered) return std::nullopt;
    // The copy has to come first, because releaseVariant frees a string's characters and resets
    // the variant to void.
    Value v = Value::fromVariant(result);
    releaseVariant(result);
    return v;
}

}  // namespace

bool objectHasProperty(NPObject* obj, NPIdentifier name) {
    NPClass* c = classOf(obj);
    return c && c->hasProperty && c->hasProperty(obj, name);
}

bool objectHasMethod(NPObject* obj, NPIdentifier name) {
    NPClass* c = classOf(obj);
    return c && c->hasMethod && c->hasMethod(obj, name);
}

std::optional<Value> objectGet(NPObject* obj, NPIdentifier name) {
    NPClass* c = classOf(obj);
    if (!c || !c->getProperty) return std::nullopt;
    // Starts as void, so a callback that answers true without writing a result still leaves a
    // valid variant. takeResult takes it by reference and so sees what the callback wrote,
    // whichever argument is evaluated first.
    NPVariant result = voidVariant();
    return takeResult(c->getProperty(obj, name, &result), result);
}

bool objectSet(NPObject* obj, NPIdentifier name, const Value& value) {
    NPClass* c = classOf(obj);
    if (!c || !c->setProperty) return false;
    NPVariant v = value.borrowVariant();
    return c->setProperty(obj, name, &v);
}

std::optional<Value> objectInvoke(NPObject* obj, NPIdentifier name, std::span<const Value> args) {
    NPClass* c = classOf(obj);
    if (!c || !c->invoke) return std::nullopt;
    std::vector<NPVariant> argv = borrowAll(args);
    NPVariant result = voidVariant();
    return takeResult(
        c->invoke(obj, name, argv.data(), static_cast<uint32_t>(argv.size()), &result), result);
}

std::optional<Value> objectInvokeDefault(NPObject* obj, std::span<const Value> args) {
    NPClass* c = classOf(obj);
    if (!c || !c->invokeDefault) return std::nullopt;
    std::vector<NPVariant> argv = borrowAll(args);
    NPVariant result = voidVariant();
    return takeResult(
        c->invokeDefault(obj, argv.data(), static_cast<uint32_t>(argv.size()), &result), result);
}

std::optional<Value> objectConstruct(NPObject* obj, std::span<const Value> args) {
    NPClass* c = classOf(obj);
    // The version is tested before construct is read, because a class built to an older, shorter
    // NPClass ends before that field. A version 2 class can have enumerate but not construct.
    if (!c || c->structVersion < NP_CLASS_STRUCT_VERSION_CTOR || !c->construct)
        return std::nullopt;
    std::vector<NPVariant> argv = borrowAll(args);
    NPVariant result = voidVariant();
    return takeResult(
        c->construct(obj, argv.data(), static_cast<uint32_t>(argv.size()), &result), result);
}

bool objectRemoveProperty(NPObject* obj, NPIdentifier name) {
    NPClass* c = classOf(obj);
    return c && c->removeProperty && c->removeProperty(obj, name);
}

std::optional<std::vector<NPIdentifier>> objectEnumerate(NPObject* obj) {
    NPClass* c = classOf(obj);
    if (!c || c->structVersion < NP_CLASS_STRUCT_VERSION_ENUM || !c->enumerate)
        return std::nullopt;
    NPIdentifier* ids = nullptr;
    uint32_t count = 0;
    if (!c->enumerate(obj, &ids, &count)) return std::nullopt;
    std::vector<NPIdentifier> out;
    // True with a null list gives an empty vector, unlike the nullopt of a refusal.
    if (ids) out.assign(ids, ids + count);
    memFree(ids);  // the list belongs to the browser
    return out;
}

}  // namespace webatm::host
