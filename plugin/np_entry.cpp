// The five module entry points, the only symbols the plug-in exports.
#include "card/session_end.h"
#include "npapi/npfunctions.h"
#include "plugin/npn_gate.h"
#include "plugin/npp_gate.h"

#define WEBATM_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

constexpr char kMIMEDescription[] =
    "application/qelt-webatm-plugin:bsp:Basic Example Plug-in for Mozilla";
constexpr uint16_t kPluginFuncsVersion = 23;  // major 0, minor 23

}  // namespace

// Fills the table up to setvalue; size stays as the browser set it.
WEBATM_EXPORT NPError NP_GetEntryPoints(NPPluginFuncs* plugin) {
    if (!plugin) return NPERR_INVALID_FUNCTABLE_ERROR;
    plugin->version = kPluginFuncsVersion;
    plugin->newp = webatm::NPP_New;
    plugin->destroy = webatm::NPP_Destroy;
    plugin->setwindow = webatm::NPP_SetWindow;
    plugin->newstream = webatm::NPP_NewStream;
    plugin->destroystream = webatm::NPP_DestroyStream;
    plugin->asfile = webatm::NPP_StreamAsFile;
    plugin->writeready = webatm::NPP_WriteReady;
    plugin->write = webatm::NPP_Write;
    plugin->print = webatm::NPP_Print;
    plugin->event = webatm::NPP_HandleEvent;
    plugin->urlnotify = webatm::NPP_URLNotify;
    plugin->javaClass = nullptr;
    plugin->getvalue = webatm::NPP_GetValue;
    plugin->setvalue = webatm::NPP_SetValue;
    return NPERR_NO_ERROR;
}

// The Unix form: a Linux browser hands over both tables here and never
// calls NP_GetEntryPoints.
WEBATM_EXPORT NPError NP_Initialize(NPNetscapeFuncs* browser, NPPluginFuncs* plugin) {
    if (!browser) return NPERR_INVALID_FUNCTABLE_ERROR;
    webatm::copyBrowserFuncs(*browser);
    if (plugin) NP_GetEntryPoints(plugin);
    return webatm::NPP_Initialize();
}

WEBATM_EXPORT const char* NP_GetMIMEDescription() { return kMIMEDescription; }

WEBATM_EXPORT NPError NP_GetValue(void* future, NPPVariable variable, void* value) {
    return webatm::NPP_GetValue(static_cast<NPP>(future), variable, value);
}

// The browser unloads the plug-in: a card left connected would stay held
// for every program until the browser ends, so it is let go as it is, and
// the context released.
WEBATM_EXPORT NPError NP_Shutdown() {
    webatm::releaseCardSession();
    return NPERR_NO_ERROR;
}
