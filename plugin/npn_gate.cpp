/*
 * Keeps the plug-in's own copy of the browser's function table and wraps the services the plug-in
 * calls. NP_Initialize fills the copy through copyBrowserFuncs; until then its entries are null
 * and the wrappers reach no browser code. Each wrapper tests its entry before the call, so a
 * service the browser lacks looks to callers like a call that failed.
 */
#include "plugin/npn_gate.h"

#include <cstddef>

namespace webatm {

NPNetscapeFuncs NPNFuncs{};

// Copies entry by entry, because a browser with a shorter table has no memory behind the later
// entries. The caller must pass a table that reaches at least through setexception, as size is
// consulted only after that.
void copyBrowserFuncs(const NPNetscapeFuncs& browser) {
    // This is the extent of the browser's table, not of what was copied here, so test an entry's
    // pointer rather than size before calling it.
    NPNFuncs.size = browser.size;
    NPNFuncs.version = browser.version;
    NPNFuncs.geturl = browser.geturl;
    NPNFuncs.posturl = browser.posturl;
    NPNFuncs.requestread = browser.requestread;
    NPNFuncs.newstream = browser.newstream;
    NPNFuncs.write = browser.write;
    NPNFuncs.destroystream = browser.destroystream;
    NPNFuncs.status = browser.status;
    NPNFuncs.uagent = browser.uagent;
    NPNFuncs.memalloc = browser.memalloc;
    NPNFuncs.memfree = browser.memfree;
    NPNFuncs.memflush = browser.memflush;
    NPNFuncs.reloadplugins = browser.reloadplugins;
    NPNFuncs.getJavaEnv = browser.getJavaEnv;
    NPNFuncs.getJavaPeer = browser.getJavaPeer;
    NPNFuncs.geturlnotify = browser.geturlnotify;
    NPNFuncs.posturlnotify = browser.posturlnotify;
    NPNFuncs.getvalue = browser.getvalue;
    NPNFuncs.setvalue = browser.setvalue;
    NPNFuncs.invalidaterect = browser.invalidaterect;
    NPNFuncs.invalidateregion = browser.invalidateregion;
    NPNFuncs.forceredraw = browser.forceredraw;
    NPNFuncs.getstringidentifier = browser.getstringidentifier;
    NPNFuncs.getstringidentifiers = browser.getstringidentifiers;
    NPNFuncs.getintidentifier = browser.getintidentifier;
    NPNFuncs.identifierisstring = browser.identifierisstring;
    NPNFuncs.utf8fromidentifier = browser.utf8fromidentifier;
    NPNFuncs.intfromidentifier = browser.intfromidentifier;
    NPNFuncs.createobject = browser.createobject;
    NPNFuncs.retainobject = browser.retainobject;
    NPNFuncs.releaseobject = browser.releaseobject;
    NPNFuncs.invoke = browser.invoke;
    NPNFuncs.invokeDefault = browser.invokeDefault;
    NPNFuncs.evaluate = browser.evaluate;
    NPNFuncs.getproperty = browser.getproperty;
    NPNFuncs.setproperty = browser.setproperty;
    NPNFuncs.removeproperty = browser.removeproperty;
    NPNFuncs.hasproperty = browser.hasproperty;
    NPNFuncs.hasmethod = browser.hasmethod;
    NPNFuncs.releasevariantvalue = browser.releasevariantvalue;
    NPNFuncs.setexception = browser.setexception;
    // A later service only where the browser's table reaches it.
    if (browser.size >= offsetof(NPNetscapeFuncs, pluginthreadasynccall) + sizeof(browser.pluginthreadasynccall)) {
        // The whole pointer must lie inside the table: at offset 200 with 8 bytes, size 208 would
        // pass and 207 would not.
        NPNFuncs.pluginthreadasynccall = browser.pluginthreadasynccall;
    }
}

void* NPN_MemAlloc(uint32_t size) {
    return NPNFuncs.memalloc ? NPNFuncs.memalloc(size) : nullptr;
}

void NPN_MemFree(void* block) {
    if (NPNFuncs.memfree) NPNFuncs.memfree(block);
}

NPError NPN_GetValue(NPP instance, NPNVariable variable, void* value) {
    return NPNFuncs.getvalue ? NPNFuncs.getvalue(instance, variable, value) : NPERR_GENERIC_ERROR;
}

NPIdentifier NPN_GetStringIdentifier(const NPUTF8* name) {
    return NPNFuncs.getstringidentifier ? NPNFuncs.getstringidentifier(name) : nullptr;
}

NPObject* NPN_CreateObject(NPP instance, NPClass* scriptClass) {
    return NPNFuncs.createobject ? NPNFuncs.createobject(instance, scriptClass) : nullptr;
}

// Without the service the same pointer comes back with no reference added.
NPObject* NPN_RetainObject(NPObject* object) {
    return NPNFuncs.retainobject ? NPNFuncs.retainobject(object) : object;
}

// A null entry leaves result unwritten, so callers set it to void beforehand.
bool NPN_GetProperty(NPP instance, NPObject* object, NPIdentifier name, NPVariant* result) {
    return NPNFuncs.getproperty && NPNFuncs.getproperty(instance, object, name, result);
}

void NPN_ReleaseObject(NPObject* object) {
    if (NPNFuncs.releaseobject) NPNFuncs.releaseobject(object);
}

bool NPN_InvokeDefault(NPP instance, NPObject* object, const NPVariant* args, uint32_t argCount, NPVariant* result) {
    return NPNFuncs.invokeDefault && NPNFuncs.invokeDefault(instance, object, args, argCount, result);
}

void NPN_ReleaseVariantValue(NPVariant* variant) {
    if (NPNFuncs.releasevariantvalue) NPNFuncs.releasevariantvalue(variant);
}

// The browser's entry returns nothing, so true means only that the request was handed over. On
// false userData still belongs to the caller, which is why the reader watch deletes its delivery
// then.
bool NPN_PluginThreadAsyncCall(NPP instance, void (*func)(void*), void* userData) {
    if (!NPNFuncs.pluginthreadasynccall) return false;
    NPNFuncs.pluginthreadasynccall(instance, func, userData);
    return true;
}

}  // namespace webatm
