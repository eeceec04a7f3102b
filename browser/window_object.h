// The page's window object as a plug-in reaches it: window.location.href is
// the page address. Read-only; a closed page's window answers nothing.
#ifndef WEBATM_HOST_WINDOW_OBJECT_H
#define WEBATM_HOST_WINDOW_OBJECT_H

#include <string_view>

#include "npapi/npruntime.h"

namespace webatm::host {

// A new window object holding one reference for the caller. The owner tags
// it for destroyRetiredWindows.
NPObject* createWindowObject(NPP npp, std::string_view href, const void* owner);

// The page is gone: from now on the window and its location answer no
// property. The plug-in may still hold references to them.
void retireWindowObject(NPObject* window);

// Frees the retired window and location objects of the owner that
// references still keep alive (a plug-in that never released them), once
// the plug-in is shut down and can no longer use them.
void destroyRetiredWindows(const void* owner);

}  // namespace webatm::host

#endif
