// The NPClass of an object of the browser's own (the window, its location,
// a page's script object handed to a plug-in): the callbacks given, every
// other one left out, as a plug-in expects of a browser object.
#ifndef WEBATM_HOST_BROWSER_CLASS_H
#define WEBATM_HOST_BROWSER_CLASS_H

#include <cstring>

#include "npapi/npruntime.h"

namespace webatm::host {

struct BrowserClassCallbacks {
    NPAllocateFunctionPtr allocate;
    NPDeallocateFunctionPtr deallocate;
    NPHasPropertyFunctionPtr hasProperty;
    NPGetPropertyFunctionPtr getProperty;
    NPSetPropertyFunctionPtr setProperty = nullptr;
    NPInvokeDefaultFunctionPtr invokeDefault = nullptr;
};

inline NPClass browserClass(const BrowserClassCallbacks& callbacks) {
    NPClass c;
    std::memset(&c, 0, sizeof c);
    c.structVersion = NP_CLASS_STRUCT_VERSION;
    c.allocate = callbacks.allocate;
    c.deallocate = callbacks.deallocate;
    c.hasProperty = callbacks.hasProperty;
    c.getProperty = callbacks.getProperty;
    c.setProperty = callbacks.setProperty;
    c.invokeDefault = callbacks.invokeDefault;
    return c;
}

}  // namespace webatm::host

#endif
