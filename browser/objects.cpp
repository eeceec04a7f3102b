// Scripting objects as NPRuntime defines them: creation through the class's
// allocate callback, reference counts, the generic calls that dispatch to the
// object's class, and the release of variants.
#include <cstring>
#include <mutex>
#include <string>
#include <utility>

#include "browser/service_entries.h"
#include "browser/services.h"

namespace webatm::host {
namespace {

// Every call on an object goes through its class; an object without one, or
// a class without the callback, answers false.
NPClass* classOf(NPObject* obj) { return obj ? obj->_class : nullptr; }

// Tells whether the class is new enough to have the callbacks added in sinceVersion. It must be
// asked before such a field is read, since an older class struct ends before it. True also means
// that the class is not null.
bool classHas(NPObject* obj, uint32_t sinceVersion) {
    NPClass* c = classOf(obj);
    return c && c->structVersion >= sinceVersion;
}

// The last message given to setException, kept until takeException collects it. There is one slot
// for all objects, so a later message replaces an earlier one.
struct ExceptionSlot {
    std::mutex mutex;
    std::string message;
};

ExceptionSlot& exceptionSlot() {
    // Created on first use and never deleted, so a call made while the process is shutting down
    // still finds a live mutex.
    static ExceptionSlot* slot = new ExceptionSlot;
    return *slot;
}

}  // namespace

// Makes an object with one reference, which belongs to the caller. Null comes back for a null
// class or a failed allocation.
NPObject* createObject(NPP npp, NPClass* aClass) {
    if (!aClass) return nullptr;
    NPObject* obj = nullptr;
    if (aClass->allocate) {
        obj = aClass->allocate(npp, aClass);
    } else {
        obj = static_cast<NPObject*>(memAlloc(sizeof(NPObject)));
        // Cleared because memory from memAlloc is not assumed to be zeroed.
        if (obj) std::memset(obj, 0, sizeof(NPObject));
    }
    if (!obj) return nullptr;
    // Set here for both kinds of allocation, so a class's allocate callback need not fill in
    // either field; a count it wrote itself is overwritten.
    obj->_class = aClass;
    obj->referenceCount = 1;
    return obj;
}

// Returns its argument, so a caller can store and retain in one expression; null passes through.
NPObject* retainObject(NPObject* obj) {
    if (obj) ++obj->referenceCount;
    return obj;
}

void releaseObject(NPObject* obj) {
    // The count is unsigned: taking one from 0 would wrap to a huge number and the object would
    // never be freed.
    if (!obj || obj->referenceCount == 0) return;
    // With two references the count goes from 2 to 1 and the object stays; the next release brings
    // it to 0 and goes on to free it.
    if (--obj->referenceCount > 0) return;
    NPClass* c = obj->_class;
    if (c && c->deallocate) {
        c->deallocate(obj);
    } else {
        memFree(obj);  // the default allocation
    }
}

NPObject* retainObjectEntry(NPObject* obj) { return retainObject(obj); }
void releaseObjectEntry(NPObject* obj) { releaseObject(obj); }

// Gives back what the variant owns: the characters of a string or one reference on an object.
// Other types own nothing.
void releaseVariant(NPVariant& variant) {
    if (variant.type == NPVariantType_String) {
        memFree(const_cast<NPUTF8*>(variant.value.stringValue.UTF8Characters));
    } else if (variant.type == NPVariantType_Object) {
        releaseObject(variant.value.objectValue);
    }
    // As void the variant owns nothing, so releasing it a second time does nothing.
    VOID_TO_NPVARIANT(variant);
}

void releaseVariantEntry(NPVariant* variant) {
    if (variant) releaseVariant(*variant);
}

bool invoke(NPP, NPObject* obj, NPIdentifier name, const NPVariant* args, uint32_t count,
            NPVariant* result) {
    NPClass* c = classOf(obj);
    // Without a place for the result the method is not called at all, so a null result means no
    // side effects either.
    return c && c->invoke && result && c->invoke(obj, name, args, count, result);
}

bool invokeDefault(NPP, NPObject* obj, const NPVariant* args, uint32_t count, NPVariant* result) {
    NPClass* c = classOf(obj);
    return c && c->invokeDefault && result && c->invokeDefault(obj, args, count, result);
}

// The pages of this browser run no script on a plug-in's behalf.
bool evaluate(NPP, NPObject*, NPString*, NPVariant*) { return false; }

bool getProperty(NPP, NPObject* obj, NPIdentifier name, NPVariant* result) {
    NPClass* c = classOf(obj);
    return c && c->getProperty && result && c->getProperty(obj, name, result);
}

bool setProperty(NPP, NPObject* obj, NPIdentifier name, const NPVariant* value) {
    NPClass* c = classOf(obj);
    // A null value is refused before the class sees it.
    return c && c->setProperty && value && c->setProperty(obj, name, value);
}

bool removeProperty(NPP, NPObject* obj, NPIdentifier name) {
    NPClass* c = classOf(obj);
    return c && c->removeProperty && c->removeProperty(obj, name);
}

bool hasProperty(NPP, NPObject* obj, NPIdentifier name) {
    NPClass* c = classOf(obj);
    return c && c->hasProperty && c->hasProperty(obj, name);
}

bool hasMethod(NPP, NPObject* obj, NPIdentifier name) {
    NPClass* c = classOf(obj);
    return c && c->hasMethod && c->hasMethod(obj, name);
}

bool enumerate(NPP, NPObject* obj, NPIdentifier** ids, uint32_t* count) {
    // classHas also rules out a null object or class, so c can be used below without another test.
    if (!ids || !count || !classHas(obj, NP_CLASS_STRUCT_VERSION_ENUM)) return false;
    NPClass* c = classOf(obj);
    return c->enumerate && c->enumerate(obj, ids, count);
}

bool construct(NPP, NPObject* obj, const NPVariant* args, uint32_t count, NPVariant* result) {
    // The version test comes before c->construct is read, as in enumerate.
    if (!result || !classHas(obj, NP_CLASS_STRUCT_VERSION_CTOR)) return false;
    NPClass* c = classOf(obj);
    return c->construct && c->construct(obj, args, count, result);
}

void setException(NPObject*, const NPUTF8* message) {
    std::lock_guard lock(exceptionSlot().mutex);
    // A null message is stored as the empty string, which takeException's caller cannot tell from
    // no message.
    exceptionSlot().message = message ? message : "";
}

std::string takeException() {
    std::lock_guard lock(exceptionSlot().mutex);
    // Reads and clears under one lock, so a message is handed out once and does not turn up again
    // with a later failure.
    return std::exchange(exceptionSlot().message, std::string());
}

}  // namespace webatm::host
