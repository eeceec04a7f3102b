// The browser services the plug-in uses, reached through the browser's
// function table as NP_Initialize copied it.
#pragma once

#include "npapi/npfunctions.h"

namespace webatm {

// The copy of the browser's table; zero until NP_Initialize.
extern NPNetscapeFuncs NPNFuncs;

// Copies size, version and every service from geturl through setexception,
// in the record's order; later entries stay as they were.
void copyBrowserFuncs(const NPNetscapeFuncs& browser);

// Each calls the matching entry of NPNFuncs and hands back its result. An
// entry the browser left null answers as a failed call would.
void* NPN_MemAlloc(uint32_t size);
void NPN_MemFree(void* block);
NPError NPN_GetValue(NPP instance, NPNVariable variable, void* value);
NPIdentifier NPN_GetStringIdentifier(const NPUTF8* name);
NPObject* NPN_CreateObject(NPP instance, NPClass* scriptClass);
NPObject* NPN_RetainObject(NPObject* object);
bool NPN_GetProperty(NPP instance, NPObject* object, NPIdentifier name, NPVariant* result);
// For the page's card and reader events (plugin/reader_events.h).
void NPN_ReleaseObject(NPObject* object);
bool NPN_InvokeDefault(NPP instance, NPObject* object, const NPVariant* args, uint32_t argCount, NPVariant* result);
void NPN_ReleaseVariantValue(NPVariant* variant);
// False when the browser has no such service: func does not run.
bool NPN_PluginThreadAsyncCall(NPP instance, void (*func)(void*), void* userData);

}  // namespace webatm
