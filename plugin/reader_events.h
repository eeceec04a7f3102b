// The page's card and reader events over the plug-in: the page library
// hands the object a function (the method watchReaders, beside the card
// methods); the reader watch's thread hands each event to the browser's
// thread (NPN_PluginThreadAsyncCall), where the function is called with the
// event's name, the reader's name and, for readerschange, "added" or
// "removed". The watch ends with the instance.
#pragma once

#include "npapi/npruntime.h"

namespace webatm {

// Fetches the browser's identifier of the method's name.
void internWatchMethodName();
bool isWatchMethod(NPIdentifier name);

// watchReaders(callback): true once the watch knows every reader's state;
// a second call replaces the function. False (and no watch) for a page
// that failed the site check, a browser without the async call, or no
// function given.
bool invokeWatchReaders(NPObject* object, const NPVariant* args, uint32_t argCount, NPVariant* result);

// The instance's watch ends; no event reaches its page after this.
void stopWatchingReaders(NPP instance);

}  // namespace webatm
