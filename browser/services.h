// The browser services that the stand-in serves to a plug-in through its
// NPNetscapeFuncs table. They are process-wide, as in a real browser: the
// allocator, the identifier table and the object reference counts are shared
// by every loaded plug-in and every page.
#ifndef WEBATM_HOST_SERVICES_H
#define WEBATM_HOST_SERVICES_H

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "npapi/npfunctions.h"

namespace webatm::host {

// The complete browser function table: every entry filled; services that
// this browser does not offer answer as a browser without them would.
const NPNetscapeFuncs& browserFunctions();

// Allocator bookkeeping. A block counts as live from NPN_MemAlloc until its
// NPN_MemFree. A free of a block the browser never handed out (or freed
// twice) is not performed and is counted instead.
std::size_t liveBlocks();
std::size_t foreignFrees();

// Identifier interning: the same name (or number) always gives the same
// identifier, for the life of the process.
NPIdentifier stringIdentifier(std::string_view name);
NPIdentifier intIdentifier(int32_t number);
// The name of a string identifier ("" for a number or an unknown one).
std::string identifierName(NPIdentifier id);

// Object references and variants, exactly as NPN_RetainObject,
// NPN_ReleaseObject and NPN_ReleaseVariantValue.
NPObject* retainObject(NPObject* obj);
void releaseObject(NPObject* obj);
void releaseVariant(NPVariant& variant);

// A copy of the text in memory from the browser's allocator (counted), as a
// browser hands strings to a plug-in; null when out of memory.
char* copyToBrowserMemory(std::string_view text);

// The message of the last NPN_SetException call, taken away ("" when none).
std::string takeException();

// Runs the calls queued by NPN_PluginThreadAsyncCall, in order; returns how
// many ran.
std::size_t runAsyncCalls();
// Waits until a call is queued (true) or the time has come (false).
bool waitForAsyncCall(std::chrono::steady_clock::time_point until);

}  // namespace webatm::host

#endif
