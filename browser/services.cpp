// The browser function table handed to NP_Initialize. The services this
// browser does not offer (network streams, drawing, timers, Java, cookies,
// menus, async surfaces) answer as a browser without them would.
#include "browser/services.h"

#include "browser/service_entries.h"

namespace webatm::host {
namespace {

// Handed out by userAgent as a pointer to static storage, so it stays valid for the whole process
// and the plug-in must not free it.
constexpr const char* kUserAgent = "Mozilla/5.0 (X11; Linux x86_64) webatm-browser/1.0";

// Each stub has exactly the signature of its slot, because makeTable assigns it without a cast.
// The error comes back at once, and no stream activity is started here.
NPError noGetURL(NPP, const char*, const char*) { return NPERR_GENERIC_ERROR; }
NPError noPostURL(NPP, const char*, const char*, uint32_t, const char*, NPBool) {
    return NPERR_GENERIC_ERROR;
}
NPError noRequestRead(NPStream*, NPByteRange*) { return NPERR_GENERIC_ERROR; }
// The stream pointer is left unwritten, so a caller has to look at the error code before it reads
// it.
NPError noNewStream(NPP, NPMIMEType, const char*, NPStream**) { return NPERR_GENERIC_ERROR; }
// NPN_Write reports a byte count, so failure has to be a negative number; 0 would only mean that
// no bytes were taken.
int32_t noWrite(NPP, NPStream*, int32_t, void*) { return -1; }
NPError noDestroyStream(NPP, NPStream*, NPReason) { return NPERR_GENERIC_ERROR; }
void ignoreStatus(NPP, const char*) {}
const char* userAgent(NPP) { return kUserAgent; }
void noReloadPlugins(NPBool) {}
void* noJavaEnv() { return nullptr; }
void* noJavaPeer(NPP) { return nullptr; }
// The request is refused through the return value alone: the notify data is dropped and no
// NPP_URLNotify call is made from here.
NPError noGetURLNotify(NPP, const char*, const char*, void*) { return NPERR_GENERIC_ERROR; }
NPError noPostURLNotify(NPP, const char*, const char*, uint32_t, const char*, NPBool, void*) {
    return NPERR_GENERIC_ERROR;
}
// Window mode, transparency and the like: accepted, nothing is drawn anyway.
NPError acceptSetValue(NPP, NPPVariable, void*) { return NPERR_NO_ERROR; }
void ignoreInvalidateRect(NPP, NPRect*) {}
void ignoreInvalidateRegion(NPP, NPRegion) {}
void ignoreForceRedraw(NPP) {}
void ignorePushPopups(NPP, NPBool) {}
void ignorePopPopups(NPP) {}
// The value and length outputs stay untouched on this error; there is no buffer for the plug-in to
// free.
NPError noGetValueForURL(NPP, NPNURLVariable, const char*, char**, uint32_t*) {
    return NPERR_GENERIC_ERROR;
}
NPError noSetValueForURL(NPP, NPNURLVariable, const char*, const char*, uint32_t) {
    return NPERR_GENERIC_ERROR;
}
NPError noAuthenticationInfo(NPP, const char*, const char*, int32_t, const char*, const char*,
                             char**, uint32_t*, char**, uint32_t*) {
    return NPERR_GENERIC_ERROR;
}
// The callback is dropped and 0 stands in for a timer id, so nothing ever fires from here. That is
// why unscheduling has nothing to undo.
uint32_t noScheduleTimer(NPP, uint32_t, NPBool, void (*)(NPP, uint32_t)) { return 0; }
void ignoreUnscheduleTimer(NPP, uint32_t) {}
NPError noContextMenu(NPP, NPMenu*) { return NPERR_GENERIC_ERROR; }
// False tells the caller that the two output coordinates were not written.
NPBool noConvertPoint(NPP, double, double, NPCoordinateSpace, double*, double*,
                      NPCoordinateSpace) {
    return false;
}
NPBool noHandleEvent(NPP, void*, NPBool) { return false; }
NPBool noUnfocus(NPP, NPFocusDirection) { return false; }
void ignoreRedirectResponse(NPP, void*, NPBool) {}
NPError noInitAsyncSurface(NPP, NPSize*, NPImageFormat, void*, NPAsyncSurface*) {
    return NPERR_GENERIC_ERROR;
}
NPError noFinalizeAsyncSurface(NPP, NPAsyncSurface*) { return NPERR_GENERIC_ERROR; }
void ignoreSetAsyncSurface(NPP, NPAsyncSurface*, NPRect*) {}

// Joins the real services declared in service_entries.h with the stubs above. A new slot needs an
// assignment here, or it stays null and a plug-in calling it would jump to address zero.
NPNetscapeFuncs makeTable() {
    NPNetscapeFuncs f{};
    // Plug-ins compare this with the offset of a late entry to learn whether the table reaches
    // that far, so it has to be the size of the struct as compiled here.
    f.size = sizeof(NPNetscapeFuncs);
    // Major version in the high byte, minor in the low one: major 0 with minor 27 would give 27,
    // major 1 with minor 2 would give 258.
    f.version = (NP_VERSION_MAJOR << 8) | NP_VERSION_MINOR;
    f.geturl = noGetURL;
    f.posturl = noPostURL;
    f.requestread = noRequestRead;
    f.newstream = noNewStream;
    f.write = noWrite;
    f.destroystream = noDestroyStream;
    f.status = ignoreStatus;
    f.uagent = userAgent;
    // Memory has to be a real service even with streams and drawing absent, since strings and
    // arrays change owner between browser and plug-in through it.
    f.memalloc = memAlloc;
    f.memfree = memFree;
    f.memflush = memFlush;
    f.reloadplugins = noReloadPlugins;
    f.getJavaEnv = noJavaEnv;
    f.getJavaPeer = noJavaPeer;
    f.geturlnotify = noGetURLNotify;
    f.posturlnotify = noPostURLNotify;
    f.getvalue = getValue;
    // Unlike getvalue beside it, this slot is a stub: the value is accepted but stored nowhere.
    f.setvalue = acceptSetValue;
    f.invalidaterect = ignoreInvalidateRect;
    f.invalidateregion = ignoreInvalidateRegion;
    f.forceredraw = ignoreForceRedraw;
    // From here to the exception slot come the scripting services, all backed by real entries.
    f.getstringidentifier = getStringIdentifier;
    f.getstringidentifiers = getStringIdentifiers;
    f.getintidentifier = getIntIdentifier;
    f.identifierisstring = identifierIsString;
    f.utf8fromidentifier = utf8FromIdentifier;
    f.intfromidentifier = intFromIdentifier;
    f.createobject = createObject;
    f.retainobject = retainObjectEntry;
    f.releaseobject = releaseObjectEntry;
    f.invoke = invoke;
    f.invokeDefault = invokeDefault;
    f.evaluate = evaluate;
    f.getproperty = getProperty;
    f.setproperty = setProperty;
    f.removeproperty = removeProperty;
    f.hasproperty = hasProperty;
    f.hasmethod = hasMethod;
    f.releasevariantvalue = releaseVariantEntry;
    f.setexception = setException;
    f.pushpopupsenabledstate = ignorePushPopups;
    f.poppopupsenabledstate = ignorePopPopups;
    f.enumerate = enumerate;
    // A real entry between stubs: queued calls do run, once runAsyncCalls is called.
    f.pluginthreadasynccall = pluginThreadAsyncCall;
    f.construct = construct;
    f.getvalueforurl = noGetValueForURL;
    f.setvalueforurl = noSetValueForURL;
    f.getauthenticationinfo = noAuthenticationInfo;
    f.scheduletimer = noScheduleTimer;
    f.unscheduletimer = ignoreUnscheduleTimer;
    f.popupcontextmenu = noContextMenu;
    f.convertpoint = noConvertPoint;
    f.handleevent = noHandleEvent;
    f.unfocusinstance = noUnfocus;
    f.urlredirectresponse = ignoreRedirectResponse;
    f.initasyncsurface = noInitAsyncSurface;
    f.finalizeasyncsurface = noFinalizeAsyncSurface;
    f.setcurrentasyncsurface = ignoreSetAsyncSurface;
    return f;
}

}  // namespace

// The table is built on the first call, and C++ makes that initialisation safe when threads race
// for it. Later calls return the same object, so its address can be kept for the rest of the
// process.
const NPNetscapeFuncs& browserFunctions() {
    static const NPNetscapeFuncs table = makeTable();
    return table;
}

}  // namespace webatm::host
