// A page's own script object as a plug-in receives it (a plain object
// written to a property or passed to a method): an NPObject of the browser
// whose properties are the script object's, as browsers hand them over.
// Once the page has ended it answers nothing, like a closed page's window.
#ifndef WEBATM_HOST_SCRIPT_OBJECT_H
#define WEBATM_HOST_SCRIPT_OBJECT_H

#include <JavaScriptCore/JavaScript.h>

#include "npapi/npruntime.h"

namespace webatm::host {

class ScriptBridge;

// A new NPObject holding one reference for the caller; the script object
// stays alive while the NPObject does, or until it is retired.
NPObject* createScriptObject(ScriptBridge& bridge, JSContextRef ctx, JSObjectRef object);
// The script object behind obj when obj is one of these of the bridge's
// page, else null.
JSObjectRef scriptObjectOf(NPObject* obj, const ScriptBridge& bridge);
// The page has ended: let go of the script object.
void retireScriptObject(NPObject* obj);

}  // namespace webatm::host

#endif
