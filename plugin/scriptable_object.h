// The plug-in's scriptable object and its script class. Methods and
// properties act on the one process-wide card state; what an object keeps
// of its own is the address of the page whose instance created it, which
// the site restriction checks.
#pragma once

#include <cstdint>
#include <string_view>

#include "npapi/npruntime.h"

namespace webatm {

struct PluginObject {
    NPObject header;            // first, so an NPObject* is a PluginObject*
    NPP instance;               // the instance that created it (its events go there)
    char* pageAddress;          // block from NPN_MemAlloc, or null
    uint32_t pageAddressLength;
};

// The script class; fillScriptClass sets its version and twelve callbacks.
extern NPClass sNPClass;
void fillScriptClass();

// Keeps a copy of the page address in the object (replacing an earlier
// one). Without browser memory the object keeps no address, and the site
// check then refuses it.
void rememberPageAddress(NPObject* object, std::string_view address);

// The address kept by the object; empty when it has none.
std::string_view pageAddressOf(const NPObject* object);

}  // namespace webatm
