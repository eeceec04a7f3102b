// The browser's service entries as the function table points at them; each
// file that serves a group of services defines its entries here.
#ifndef WEBATM_HOST_SERVICE_ENTRIES_H
#define WEBATM_HOST_SERVICE_ENTRIES_H

#include "npapi/npfunctions.h"

namespace webatm::host {

// allocator.cpp
void* memAlloc(uint32_t size);
// Takes back what memAlloc gave out, including memory the browser allocated for the plug-in.
void memFree(void* ptr);
uint32_t memFlush(uint32_t size);

// identifiers.cpp
NPIdentifier getStringIdentifier(const NPUTF8* name);
void getStringIdentifiers(const NPUTF8** names, int32_t count, NPIdentifier* out);
NPIdentifier getIntIdentifier(int32_t number);
bool identifierIsString(NPIdentifier id);
// By the NPAPI contract the caller owns the returned string and gives it back through NPN_MemFree.
NPUTF8* utf8FromIdentifier(NPIdentifier id);
int32_t intFromIdentifier(NPIdentifier id);

// objects.cpp
NPObject* createObject(NPP npp, NPClass* aClass);
// The Entry suffix keeps this apart from retainObject in services.h, which has the same parameter
// list in the same namespace.
NPObject* retainObjectEntry(NPObject* obj);
void releaseObjectEntry(NPObject* obj);
// Under NPAPI, a result filled on success belongs to the caller, who releases it with
// NPN_ReleaseVariantValue.
bool invoke(NPP, NPObject* obj, NPIdentifier name, const NPVariant* args, uint32_t count,
            NPVariant* result);
bool invokeDefault(NPP, NPObject* obj, const NPVariant* args, uint32_t count, NPVariant* result);
bool evaluate(NPP, NPObject* obj, NPString* script, NPVariant* result);
bool getProperty(NPP, NPObject* obj, NPIdentifier name, NPVariant* result);
bool setProperty(NPP, NPObject* obj, NPIdentifier name, const NPVariant* value);
bool removeProperty(NPP, NPObject* obj, NPIdentifier name);
bool hasProperty(NPP, NPObject* obj, NPIdentifier name);
bool hasMethod(NPP, NPObject* obj, NPIdentifier name);
// The identifier array goes to the caller, who by NPAPI frees it with NPN_MemFree.
bool enumerate(NPP, NPObject* obj, NPIdentifier** ids, uint32_t* count);
bool construct(NPP, NPObject* obj, const NPVariant* args, uint32_t count, NPVariant* result);
// Takes a pointer, as the table slot requires, while releaseVariant in services.h takes a
// reference.
void releaseVariantEntry(NPVariant* variant);
void setException(NPObject* obj, const NPUTF8* message);

// instance_services.cpp
NPError getValue(NPP instance, NPNVariable variable, void* value);
// NPAPI lets a plug-in call this from any thread; the function itself runs later, from
// runAsyncCalls.
void pluginThreadAsyncCall(NPP instance, void (*func)(void*), void* userData);

}  // namespace webatm::host

#endif
