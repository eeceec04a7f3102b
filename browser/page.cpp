/*
 * Runs one plug-in instance from NPP_New to NPP_Destroy and lets a page script reach its
 * scriptable object. open() makes the window object, starts the instance and asks for the
 * scriptable object; close() undoes this, and browser_ being null marks the page as ended. The
 * script calls turn a name into an identifier and go through the object_calls functions. Before
 * open() succeeds or after close() object_ is null, so they answer false or nullopt.
 */
#include "browser/page.h"

#include <vector>

#include "browser/browser.h"
#include "browser/object_calls.h"
#include "browser/service_entries.h"
#include "browser/window_object.h"

namespace webatm::host {

Page::Page(Browser& browser, PageOptions options) : browser_(&browser), options_(std::move(options)) {
    // Leads from the instance handle back to this page. The plug-in keeps the address of
    // instance_, so a Page must not move.
    instance_.ndata = this;
}

Page::~Page() { close(); }

NPError Page::open() {
    // Made before newp, so the window object already exists if the plug-in asks for it while
    // starting.
    window_ = createWindowObject(&instance_, options_.url, browser_);

    // All strings are copied before any pointer is taken: a growing vector moves its strings, and
    // a short string's characters move with it.
    std::vector<std::string> names, values;
    for (auto& [name, value] : options_.attributes) {
        names.push_back(name);
        values.push_back(value);
    }
    std::vector<char*> argn, argv;
    for (std::size_t i = 0; i < names.size(); ++i) {
        argn.push_back(names[i].data());
        argv.push_back(values[i].data());
    }
    // A copy, because newp takes a writable char*.
    std::string mime = options_.mimeType;
    const NPPluginFuncs& f = browser_->pluginFunctions();
    NPError rc = f.newp(mime.data(), &instance_, NP_EMBED, static_cast<int16_t>(argn.size()),
                        argn.data(), argv.data(), nullptr);
    if (rc != NPERR_NO_ERROR) {
        // A failed start gets no NPP_Destroy. Clearing browser_ below makes the destructor's
        // close() return at once, so the window object is not released twice.
        retireWindowObject(window_);
        releaseObject(window_);
        window_ = nullptr;
        browser_->forget(this);
        browser_ = nullptr;
        return rc;
    }
    NPObject* obj = nullptr;
    // The reference comes with the pointer, so it is not retained again; close() gives it back. A
    // plug-in without a scriptable object still opens.
    if (f.getvalue(&instance_, NPPVpluginScriptableNPObject, &obj) == NPERR_NO_ERROR) object_ = obj;
    return NPERR_NO_ERROR;
}

void Page::close() {
    if (!browser_) return;
    // Released while the instance still exists, since the object's deallocate callback may need
    // it.
    if (object_) releaseObject(object_);
    object_ = nullptr;
    NPSavedData* saved = nullptr;
    destroyResult_ = browser_->pluginFunctions().destroy(&instance_, &saved);
    if (saved) {  // saved data belongs to the browser; there is no reload to give it to
        memFree(saved->buf);
        memFree(saved);
    }
    // Retired before the release, which may free it; this comes after destroy, so the plug-in can
    // still use the window while it shuts down.
    retireWindowObject(window_);
    releaseObject(window_);
    window_ = nullptr;
    browser_->forget(this);
    browser_ = nullptr;
}

NPError Page::getValue(NPPVariable variable, void* value) {
    if (!browser_) return NPERR_INVALID_INSTANCE_ERROR;
    return browser_->pluginFunctions().getvalue(&instance_, variable, value);
}

bool Page::hasProperty(std::string_view name) const {
    return objectHasProperty(object_, stringIdentifier(name));
}

bool Page::hasMethod(std::string_view name) const {
    return objectHasMethod(object_, stringIdentifier(name));
}

std::optional<Value> Page::get(std::string_view name) const {
    return objectGet(object_, stringIdentifier(name));
}

bool Page::set(std::string_view name, const Value& value) const {
    return objectSet(object_, stringIdentifier(name), value);
}

std::optional<Value> Page::invoke(std::string_view name, std::span<const Value> args) const {
    return objectInvoke(object_, stringIdentifier(name), args);
}

std::optional<int32_t> Page::call(std::string_view name, std::span<const Value> args) const {
    std::optional<Value> result = invoke(name, args);
    // A Double fails here too: a method that answers 3.0 as a Double gives nullopt, not 3.
    if (!result || !result->isInt()) return std::nullopt;
    return result->asInt();
}

std::optional<Value> Page::invokeDefault(std::span<const Value> args) const {
    return objectInvokeDefault(object_, args);
}

std::optional<Value> Page::construct(std::span<const Value> args) const {
    return objectConstruct(object_, args);
}

bool Page::removeProperty(std::string_view name) const {
    return objectRemoveProperty(object_, stringIdentifier(name));
}

std::optional<std::vector<NPIdentifier>> Page::enumerate() const {
    return objectEnumerate(object_);
}

}  // namespace webatm::host
