/*
 * Answers the browser's questions about method names and runs the calls. A name is looked up by
 * its interned identifier, and the slot index then picks the entry of scriptMethods(), so
 * internMethodNames must run before a card method can be found. The watchReaders method is kept
 * outside that table and handled apart.
 */
#include "plugin/script_methods.h"

#include "plugin/boundary.h"
#include "plugin/identifier_slots.h"
#include "plugin/object_page_check.h"
#include "plugin/reader_events.h"
#include "service/method_call.h"

namespace webatm {

namespace {

IdentifierSlots<kMethodCount> methodSlots;

const ScriptMethod* methodNamed(NPIdentifier name) {
    int index = methodSlots.find(name);
    return index < 0 ? nullptr : &scriptMethods()[static_cast<std::size_t>(index)];
}

}  // namespace

void internMethodNames() {
    methodSlots.intern([](std::size_t i) { return scriptMethods()[i].name; });
}

bool scriptableHasMethod(NPObject*, NPIdentifier name) {
    return methodNamed(name) != nullptr || isWatchMethod(name);
}

// The script's arguments go to watchReaders only; a card method runs without them.
bool scriptableInvoke(NPObject* object, NPIdentifier name, const NPVariant* args, uint32_t argCount,
                      NPVariant* result) {
    if (isWatchMethod(name)) {
        return catchAtBoundary(false, [&] { return invokeWatchReaders(object, args, argCount, result); });
    }
    const ScriptMethod* method = methodNamed(name);
    if (!method) return false;
    return catchAtBoundary(false, [&] {
        MethodCall call = callMethod(*method, objectPageAllowed(object));
        // Any other outcome makes the call fail in the page, with result left unwritten.
        if (call.outcome != CallOutcome::Ran) return false;
        INT32_TO_NPVARIANT(static_cast<int32_t>(call.result), *result);
        return true;
    });
}

}  // namespace webatm
