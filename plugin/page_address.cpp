/*
 * Walks from the instance's window to its location and on to href, checking at each step that the
 * value has the expected type before using it, and returns the text as a copy of its own.
 */
#include "plugin/page_address.h"

#include "plugin/npn_gate.h"

namespace webatm {

NPObject* sWindowObj = nullptr;
std::string GET_URL;

std::string readPageAddress(NPP instance) {
    // A failed fetch must not leave an earlier page's window in place.
    NPObject* window = nullptr;
    if (NPN_GetValue(instance, NPNVWindowNPObject, &window) != NPERR_NO_ERROR) window = nullptr;
    sWindowObj = window;
    if (!window) return {};

    NPVariant location;
    VOID_TO_NPVARIANT(location);
    if (!NPN_GetProperty(instance, window, NPN_GetStringIdentifier("location"), &location) ||
        !NPVARIANT_IS_OBJECT(location) || !NPVARIANT_TO_OBJECT(location)) {
        return {};
    }
    NPVariant href;
    VOID_TO_NPVARIANT(href);
    if (!NPN_GetProperty(instance, NPVARIANT_TO_OBJECT(location), NPN_GetStringIdentifier("href"),
                         &href) ||
        !NPVARIANT_IS_STRING(href) || !NPVARIANT_TO_STRING(href).UTF8Characters) {
        return {};
    }
    const NPString& text = NPVARIANT_TO_STRING(href);
    // The length is passed along because the text of an NPString need not end in a zero byte.
    return std::string(text.UTF8Characters, text.UTF8Length);
}

}  // namespace webatm
