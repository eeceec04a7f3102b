#include "plugin/npp_gate.h"

#include <cstdio>

#include "card/session_end.h"
#include "plugin/boundary.h"
#include "plugin/npn_gate.h"
#include "plugin/page_address.h"
#include "plugin/reader_events.h"
#include "plugin/scriptable_object.h"
#include "plugin/script_methods.h"
#include "plugin/script_properties.h"
#include "service/call_guard.h"

namespace webatm {

namespace {

constexpr int32_t kWriteReadyBytes = 0x0FFFFFFF;

// Instances alive; when the last one goes, so does the PIN.
int liveInstances = 0;

NPError createInstance(NPP instance) {
    auto* record = static_cast<InstanceRecord*>(NPN_MemAlloc(sizeof(InstanceRecord)));
    if (!record) return NPERR_OUT_OF_MEMORY_ERROR;
    *record = InstanceRecord{instance, nullptr};
    instance->pdata = record;

    fillScriptClass();
    NPObject* object = NPN_CreateObject(instance, &sNPClass);
    if (!object) {
        std::fputs("NPN_CreateObject failed to create an object, can't create a plugin instance\n",
                   stdout);
        std::fflush(stdout);
        instance->pdata = nullptr;
        NPN_MemFree(record);
        return NPERR_GENERIC_ERROR;
    }
    record->object = object;

    std::string address = readPageAddress(instance);
    rememberPageAddress(object, address);
    GET_URL = address;
    std::printf("  GET_URL=%s", GET_URL.c_str());
    std::fflush(stdout);

    internMethodNames();
    internWatchMethodName();
    internPropertyNames();
    ++liveInstances;
    return NPERR_NO_ERROR;
}

}  // namespace

NPError NPP_Initialize() { return NPERR_NO_ERROR; }

NPError NPP_New(NPMIMEType, NPP instance, uint16_t, int16_t, char*[], char*[], NPSavedData*) {
    if (!instance) return NPERR_INVALID_INSTANCE_ERROR;
    return catchAtBoundary<NPError>(NPERR_GENERIC_ERROR, [&] { return createInstance(instance); });
}

// The card state, the PC/SC context and the card connection outlive every
// instance, but for the PIN: it is wiped with the last instance, so that no
// later page finds it. A method still running in a window of its own (the
// last page closed during the countdown) keeps the PIN until it returns:
// nothing changes under it. The record goes; the browser tears down the
// objects of the instance it destroys.
NPError NPP_Destroy(NPP instance, NPSavedData**) {
    if (!instance) return NPERR_INVALID_INSTANCE_ERROR;
    catchAtBoundary(0, [&] {
        stopWatchingReaders(instance);
        return 0;
    });
    if (instance->pdata) {
        NPN_MemFree(instance->pdata);
        instance->pdata = nullptr;
        if (--liveInstances == 0) whenNoMethodRuns(wipePinData);
    }
    return NPERR_NO_ERROR;
}

NPError NPP_SetWindow(NPP instance, NPWindow* window) {
    if (!instance) return NPERR_INVALID_INSTANCE_ERROR;
    if (!window) return NPERR_GENERIC_ERROR;
    return NPERR_NO_ERROR;
}

NPError NPP_NewStream(NPP instance, NPMIMEType, NPStream*, NPBool, uint16_t*) {
    return instance ? NPERR_NO_ERROR : NPERR_INVALID_INSTANCE_ERROR;
}

NPError NPP_DestroyStream(NPP instance, NPStream*, NPReason) {
    return instance ? NPERR_NO_ERROR : NPERR_INVALID_INSTANCE_ERROR;
}

int32_t NPP_WriteReady(NPP instance, NPStream*) {
    return instance ? kWriteReadyBytes : NPERR_INVALID_INSTANCE_ERROR;
}

int32_t NPP_Write(NPP instance, NPStream*, int32_t, int32_t len, void*) {
    return instance ? len : NPERR_INVALID_INSTANCE_ERROR;
}

void NPP_StreamAsFile(NPP, NPStream*, const char*) {}

void NPP_Print(NPP, NPPrint*) {}

int16_t NPP_HandleEvent(NPP, void*) { return 0; }

void NPP_URLNotify(NPP, const char*, NPReason, void*) {}

NPError NPP_GetValue(NPP instance, NPPVariable variable, void* value) {
    if (!instance) return NPERR_INVALID_INSTANCE_ERROR;
    if (variable != NPPVpluginScriptableNPObject) return NPERR_NO_ERROR;
    auto* record = static_cast<InstanceRecord*>(instance->pdata);
    if (!record || !record->object || !value) return NPERR_GENERIC_ERROR;
    *static_cast<NPObject**>(value) = NPN_RetainObject(record->object);
    return NPERR_NO_ERROR;
}

NPError NPP_SetValue(NPP instance, NPNVariable, void*) {
    return instance ? NPERR_NO_ERROR : NPERR_INVALID_INSTANCE_ERROR;
}

}  // namespace webatm
