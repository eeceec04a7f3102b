// The script class and the callbacks of the object as a whole; methods and
// properties have files of their own.
#include "plugin/scriptable_object.h"

#include <cstring>
#include <new>

#include "plugin/npn_gate.h"
#include "plugin/script_methods.h"
#include "plugin/script_properties.h"
#include "plugin/variant_convert.h"

namespace webatm {

// One class shared by the objects of all instances; its callbacks are null until fillScriptClass
// has run.
NPClass sNPClass{};

namespace {

constexpr char kDefaultCallAnswer[] = "foo return val";

// Runs inside NPN_CreateObject. The browser gets a pointer to the header, and the other callbacks
// cast it back to PluginObject, so header must stay the first member. The block comes from the
// browser's allocator because scriptableDeallocate returns it there.
NPObject* scriptableAllocate(NPP instance, NPClass*) {
    void* memory = NPN_MemAlloc(sizeof(PluginObject));
    if (!memory) return nullptr;
    std::memset(memory, 0, sizeof(PluginObject));
    auto* object = new (memory) PluginObject{};
    object->instance = instance;
    return &object->header;
}

// Clears pointer and length after the release, so a repeated call frees nothing twice.
void forgetPageAddress(PluginObject& object) {
    if (object.pageAddress) NPN_MemFree(object.pageAddress);
    object.pageAddress = nullptr;
    object.pageAddressLength = 0;
}

// The address goes first, since the only pointer to it lies in the block freed next.
void scriptableDeallocate(NPObject* object) {
    if (!object) return;
    forgetPageAddress(*reinterpret_cast<PluginObject*>(object));
    NPN_MemFree(object);
}

void scriptableInvalidate(NPObject*) {}

bool scriptableInvokeDefault(NPObject*, const NPVariant*, uint32_t, NPVariant* result) {
    char* answer = getchararray(kDefaultCallAnswer);
    if (!answer) return false;
    // The length leaves out the closing zero byte: the array has 15 bytes, the answer 14
    // characters.
    STRINGN_TO_NPVARIANT(answer, sizeof(kDefaultCallAnswer) - 1, *result);
    return true;
}

bool scriptableRemoveProperty(NPObject*, NPIdentifier) { return true; }

// Reports success with an empty list, so a script that enumerates the object sees no names from
// here.
bool scriptableEnumerate(NPObject*, NPIdentifier** names, uint32_t* count) {
    *names = nullptr;
    *count = 0;
    return true;
}

bool scriptableConstruct(NPObject*, const NPVariant*, uint32_t, NPVariant* result) {
    VOID_TO_NPVARIANT(*result);
    return true;
}

}  // namespace

// Has to run before NPN_CreateObject, which calls allocate through this table. Each new instance
// fills it again with the same values, so objects already alive are not disturbed.
void fillScriptClass() {
    sNPClass.structVersion = NP_CLASS_STRUCT_VERSION_CTOR;
    sNPClass.allocate = scriptableAllocate;
    sNPClass.deallocate = scriptableDeallocate;
    sNPClass.invalidate = scriptableInvalidate;
    sNPClass.hasMethod = scriptableHasMethod;
    sNPClass.invoke = scriptableInvoke;
    sNPClass.invokeDefault = scriptableInvokeDefault;
    sNPClass.hasProperty = scriptableHasProperty;
    sNPClass.getProperty = scriptableGetProperty;
    sNPClass.setProperty = scriptableSetProperty;
    sNPClass.removeProperty = scriptableRemoveProperty;
    sNPClass.enumerate = scriptableEnumerate;
    sNPClass.construct = scriptableConstruct;
}

// The old address is released before the new one is copied, so address must not be a view of this
// object's own stored text. If the copy fails, the object is left with no address and
// pageAddressOf gives an empty view.
void rememberPageAddress(NPObject* object, std::string_view address) {
    auto& plugin = *reinterpret_cast<PluginObject*>(object);
    forgetPageAddress(plugin);
    if (char* copy = getchararray(address)) {
        plugin.pageAddress = copy;
        plugin.pageAddressLength = static_cast<uint32_t>(address.size());
    }
}

// The view points into the object's own memory and is valid only until the address is replaced or
// the object deallocated.
std::string_view pageAddressOf(const NPObject* object) {
    const auto& plugin = *reinterpret_cast<const PluginObject*>(object);
    return plugin.pageAddress ? std::string_view(plugin.pageAddress, plugin.pageAddressLength)
                              : std::string_view();
}

}  // namespace webatm
