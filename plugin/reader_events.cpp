#include "plugin/reader_events.h"

#include <cstring>
#include <map>
#include <memory>
#include <new>

#include "card/reader_watch.h"
#include "plugin/npn_gate.h"
#include "plugin/object_page_check.h"
#include "plugin/scriptable_object.h"

namespace webatm {

namespace {

constexpr char kWatchMethod[] = "watchReaders";
// How long watchReaders waits for the readers' states to be known.
constexpr int kWatchingWithinMs = 3000;

NPIdentifier watchMethodId = nullptr;

struct InstanceWatch {
    NPObject* callback = nullptr;  // retained
    uint64_t generation = 0;
    std::unique_ptr<ReaderWatch> watch;
};

// Touched on the browser's thread only; gone with the library (no watch is
// left by then: each ends with its instance).
std::map<NPP, InstanceWatch>& watches() {
    static std::map<NPP, InstanceWatch> byInstance;
    return byInstance;
}
uint64_t lastGeneration = 0;

// An event on its way from the watch's thread to the browser's.
struct Delivery {
    NPP instance;
    uint64_t generation;
    ReaderEvent event;
};

const char* changeOf(ReaderEventKind kind) {
    if (kind == ReaderEventKind::ReaderAdded) return "added";
    if (kind == ReaderEventKind::ReaderRemoved) return "removed";
    return "";
}

// On the browser's thread: the page's function, unless its watch ended.
void deliver(void* data) {
    std::unique_ptr<Delivery> delivery(static_cast<Delivery*>(data));
    auto found = watches().find(delivery->instance);
    if (found == watches().end() || found->second.generation != delivery->generation) return;
    const char* name = pageEventName(delivery->event.kind);
    const char* change = changeOf(delivery->event.kind);
    const std::string& reader = delivery->event.reader;
    NPVariant args[3];
    STRINGN_TO_NPVARIANT(name, static_cast<uint32_t>(std::strlen(name)), args[0]);
    STRINGN_TO_NPVARIANT(reader.data(), static_cast<uint32_t>(reader.size()), args[1]);
    STRINGN_TO_NPVARIANT(change, static_cast<uint32_t>(std::strlen(change)), args[2]);
    NPVariant result;
    VOID_TO_NPVARIANT(result);
    // The function may end the watch, and with it the map's hold on itself.
    NPObject* callback = NPN_RetainObject(found->second.callback);
    if (NPN_InvokeDefault(delivery->instance, callback, args, 3, &result)) NPN_ReleaseVariantValue(&result);
    NPN_ReleaseObject(callback);
}

}  // namespace

void internWatchMethodName() { watchMethodId = NPN_GetStringIdentifier(kWatchMethod); }

bool isWatchMethod(NPIdentifier name) { return name && name == watchMethodId; }

bool invokeWatchReaders(NPObject* object, const NPVariant* args, uint32_t argCount, NPVariant* result) {
    const NPP instance = reinterpret_cast<PluginObject*>(object)->instance;
    bool watching = false;
    if (instance && argCount >= 1 && NPVARIANT_IS_OBJECT(args[0]) && NPNFuncs.pluginthreadasynccall &&
        objectPageAllowed(object)) {
        stopWatchingReaders(instance);
        InstanceWatch& entry = watches()[instance];
        entry.callback = NPN_RetainObject(NPVARIANT_TO_OBJECT(args[0]));
        entry.generation = ++lastGeneration;
        const uint64_t generation = entry.generation;
        entry.watch = std::make_unique<ReaderWatch>([instance, generation](const ReaderEvent& event) {
            auto* delivery = new (std::nothrow) Delivery{instance, generation, event};
            if (delivery && !NPN_PluginThreadAsyncCall(instance, deliver, delivery)) delete delivery;
        });
        watching = entry.watch->waitUntilWatching(kWatchingWithinMs);
    }
    BOOLEAN_TO_NPVARIANT(watching, *result);
    return true;
}

void stopWatchingReaders(NPP instance) {
    auto found = watches().find(instance);
    if (found == watches().end()) return;
    found->second.watch.reset();  // waits for the thread: no event is sent after this
    NPN_ReleaseObject(found->second.callback);
    watches().erase(found);
}

}  // namespace webatm
