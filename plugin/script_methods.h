// The script methods: 22 names, 21 of them with a card operation behind.
#pragma once

#include <cstdint>
#include <span>

#include "npapi/npruntime.h"

namespace webatm {

struct ScriptMethod {
    const char* name;
    void (*operation)(int64_t* result);  // null for GetStatus, which has none
};

inline constexpr std::size_t kMethodCount = 22;

std::span<const ScriptMethod, kMethodCount> scriptMethods();

// Fetches the browser's identifier of every method name.
void internMethodNames();

bool scriptableHasMethod(NPObject* object, NPIdentifier name);
// Runs the method's card operation (after the site check) and gives back
// its result code as an Int32; false for a name without a card operation.
bool scriptableInvoke(NPObject* object, NPIdentifier name, const NPVariant* args,
                      uint32_t argCount, NPVariant* result);

}  // namespace webatm
