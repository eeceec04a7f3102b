/*
 * Builds the window and location objects that a plug-in reads the page address from, and controls
 * when they die. Creation hands the caller a window that owns its location; reads go through the
 * two NPClass tables to the property functions. Every object is registered while allocated, so
 * those still referenced after retirement can be found by owner and freed. Retire must come first,
 * since destruction skips objects not retired.
 */
#include "browser/window_object.h"

#include <set>
#include <string>

#include "browser/browser_class.h"
#include "browser/services.h"

namespace webatm::host {
namespace {

// Both kinds of object: the window holds a reference to its location; the
// location holds the address.
struct DomObject {
    NPObject base;  // first, so the NPObject* is the DomObject*
    // Compared as an address only, never dereferenced here.
    const void* owner;
    bool retired = false;
    std::string href;
    NPObject* location = nullptr;
};

// Every window and location object still allocated.
std::set<DomObject*>& liveObjects() {
    // Never deleted, so objects freed during process exit still find the set.
    static auto* objects = new std::set<DomObject*>;
    return *objects;
}

DomObject* dom(NPObject* obj) { return reinterpret_cast<DomObject*>(obj); }

NPObject* allocateDom(NPP, NPClass*) {
    auto* obj = new DomObject{};
    liveObjects().insert(obj);
    return &obj->base;
}

void deallocateDom(NPObject* obj) {
    DomObject* d = dom(obj);
    liveObjects().erase(d);
    if (d->location) releaseObject(d->location);
    delete d;
}

bool named(NPIdentifier id, const char* name) { return id == stringIdentifier(name); }

bool windowHasProperty(NPObject* obj, NPIdentifier name) {
    return !dom(obj)->retired && named(name, "location");
}

bool windowGetProperty(NPObject* obj, NPIdentifier name, NPVariant* result) {
    if (!windowHasProperty(obj, name)) return false;
    // The caller gets its own reference; the window keeps the one it holds.
    OBJECT_TO_NPVARIANT(retainObject(dom(obj)->location), *result);
    return true;
}

bool locationHasProperty(NPObject* obj, NPIdentifier name) {
    return !dom(obj)->retired && named(name, "href");
}

bool locationGetProperty(NPObject* obj, NPIdentifier name, NPVariant* result) {
    if (!locationHasProperty(obj, name)) return false;
    const std::string& href = dom(obj)->href;
    char* text = copyToBrowserMemory(href);
    if (!text) return false;
    STRINGN_TO_NPVARIANT(text, href.size(), *result);
    return true;
}

NPClass windowClass = browserClass({allocateDom, deallocateDom, windowHasProperty, windowGetProperty});
NPClass locationClass = browserClass({allocateDom, deallocateDom, locationHasProperty, locationGetProperty});

}  // namespace

NPObject* createWindowObject(NPP npp, std::string_view href, const void* owner) {
    const NPNetscapeFuncs& funcs = browserFunctions();
    NPObject* location = funcs.createobject(npp, &locationClass);
    NPObject* window = funcs.createobject(npp, &windowClass);
    dom(location)->owner = owner;
    dom(location)->href = std::string(href);
    dom(window)->owner = owner;
    // The creation reference moves to the window, and deallocateDom releases it.
    dom(window)->location = location;
    return window;
}

void retireWindowObject(NPObject* window) {
    if (!window) return;
    dom(window)->retired = true;
    // Marked separately because a plug-in may hold the location without the window.
    dom(dom(window)->location)->retired = true;
}

void destroyRetiredWindows(const void* owner) {
    std::set<DomObject*> doomed;
    // Collected first, because erasing from the set inside this loop would invalidate its
    // iterator.
    for (DomObject* d : liveObjects())
        if (d->owner == owner && d->retired) doomed.insert(d);
    for (DomObject* d : doomed) {
        liveObjects().erase(d);
        delete d;  // no release of its location: that one is doomed too
    }
}

}  // namespace webatm::host
