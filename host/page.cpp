/*
 * Runs one plug-in instance from creation to destruction and passes script-style access on to its
 * scriptable object. open() makes the window object, then the instance, then asks for the
 * scriptable object; property and method access goes through that object's NPClass; close() takes
 * it all down. browser_ doubles as the sign of life: a failed open() or a close() sets it to null,
 * and open() needs it set, so a Page serves for one run.
 */
#include "host/page.h"

#include <vector>

#include "host/browser.h"
#include "host/service_entries.h"
#include "host/window_object.h"

namespace webatm::host {
namespace {

// The values as the borrowed variants a call passes; valid while args live.
std::vector<NPVariant> borrowAll(std::span<const Value> args) {
    std::vector<NPVariant> out;
    out.reserve(args.size());
    for (const Value& v : args) out.push_back(v.borrowVariant());
    return out;
}

// The browser takes the result over: copy it, then release it.
Value takeResult(NPVariant& result) {
    // The copy must come first: releasing the variant can free the string or object it points to.
    Value v = Value::fromVariant(result);
    releaseVariant(result);
    return v;
}

// Results start out void, so a plug-in that reports success without writing one yields void and
// not uninitialised memory.
NPVariant voidVariant() {
    NPVariant v;
    VOID_TO_NPVARIANT(v);
    return v;
}

}  // namespace

Page::Page(Browser& browser, PageSpec spec) : browser_(&browser), spec_(std::move(spec)) {
    // ndata is the browser's own field of the instance; it holds this Page's address, so the Page
    // must stay where it is while the instance lives.
    instance_.ndata = this;
}

Page::~Page() { close(); }

NPError Page::open() {
    // Made before newp, as a plug-in may ask for its window while it is being created.
    window_ = createWindowObject(&instance_, spec_.url, browser_);

    std::vector<std::string> names, values;
    for (auto& [name, value] : spec_.attributes) {
        names.push_back(name);
        values.push_back(value);
    }
    // The pointers are taken only once both string vectors are complete: a push_back that
    // reallocates moves the strings, and a short string keeps its characters inside itself. The
    // copies also give newp the writable char* it wants.
    std::vector<char*> argn, argv;
    for (std::size_t i = 0; i < names.size(); ++i) {
        argn.push_back(names[i].data());
        argv.push_back(values[i].data());
    }
    std::string mime = spec_.mimeType;
    const NPPluginFuncs& f = browser_->pluginFunctions();
    NPError rc = f.newp(mime.data(), &instance_, NP_EMBED, static_cast<int16_t>(argn.size()),
                        argn.data(), argv.data(), nullptr);
    // An instance whose newp failed gets no destroy call. Only the window object is given back,
    // and the null browser_ makes the later close() from the destructor do nothing.
    if (rc != NPERR_NO_ERROR) {
        retireWindowObject(window_);
        releaseObject(window_);
        window_ = nullptr;
        browser_->forget(this);
        browser_ = nullptr;
        return rc;
    }
    NPObject* obj = nullptr;
    // A plug-in without a scriptable object still opens successfully. The reference getvalue hands
    // out is kept here until close() releases it.
    if (f.getvalue(&instance_, NPPVpluginScriptableNPObject, &obj) == NPERR_NO_ERROR) object_ = obj;
    return NPERR_NO_ERROR;
}

void Page::close() {
    // Makes a second close(), or the destructor after an explicit one, harmless.
    if (!browser_) return;
    // The scriptable object goes before destroy ends the instance behind it; the window object
    // stays until after, since the plug-in may still use it while being destroyed.
    if (object_) releaseObject(object_);
    object_ = nullptr;
    NPSavedData* saved = nullptr;
    destroyResult_ = browser_->pluginFunctions().destroy(&instance_, &saved);
    if (saved) {  // saved data belongs to the browser; there is no reload to give it to
        memFree(saved->buf);
        memFree(saved);
    }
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
    NPClass* c = objectClass();
    // Entries of an NPClass may be null, so each is tested before it is called.
    return c && c->hasProperty && c->hasProperty(object_, stringIdentifier(name));
}

bool Page::hasMethod(std::string_view name) const {
    NPClass* c = objectClass();
    return c && c->hasMethod && c->hasMethod(object_, stringIdentifier(name));
}

std::optional<Value> Page::get(std::string_view name) const {
    NPClass* c = objectClass();
    if (!c || !c->getProperty) return std::nullopt;
    NPVariant result = voidVariant();
    if (!c->getProperty(object_, stringIdentifier(name), &result)) return std::nullopt;
    return takeResult(result);
}

bool Page::set(std::string_view name, const Value& value) const {
    NPClass* c = objectClass();
    if (!c || !c->setProperty) return false;
    NPVariant v = value.borrowVariant();
    return c->setProperty(object_, stringIdentifier(name), &v);
}

std::optional<Value> Page::invoke(std::string_view name, std::span<const Value> args) const {
    NPClass* c = objectClass();
    if (!c || !c->invoke) return std::nullopt;
    std::vector<NPVariant> argv = borrowAll(args);
    NPVariant result = voidVariant();
    if (!c->invoke(object_, stringIdentifier(name), argv.data(),
                   static_cast<uint32_t>(argv.size()), &result))
        return std::nullopt;
    return takeResult(result);
}

// Nullopt doesn't prove the method never ran: it also stands for a result that isn't an integer.
std::optional<int32_t> Page::call(std::string_view name, std::span<const Value> args) const {
    std::optional<Value> result = invoke(name, args);
    if (!result || !result->isInt()) return std::nullopt;
    return result->asInt();
}

std::optional<Value> Page::invokeDefault(std::span<const Value> args) const {
    NPClass* c = objectClass();
    if (!c || !c->invokeDefault) return std::nullopt;
    std::vector<NPVariant> argv = borrowAll(args);
    NPVariant result = voidVariant();
    if (!c->invokeDefault(object_, argv.data(), static_cast<uint32_t>(argv.size()), &result))
        return std::nullopt;
    return takeResult(result);
}

std::optional<Value> Page::construct(std::span<const Value> args) const {
    NPClass* c = objectClass();
    // The version is tested first because an older class structure ends before this field, and
    // reading it would go past the end.
    if (!c || c->structVersion < NP_CLASS_STRUCT_VERSION_CTOR || !c->construct)
        return std::nullopt;
    std::vector<NPVariant> argv = borrowAll(args);
    NPVariant result = voidVariant();
    if (!c->construct(object_, argv.data(), static_cast<uint32_t>(argv.size()), &result))
        return std::nullopt;
    return takeResult(result);
}

bool Page::removeProperty(std::string_view name) const {
    NPClass* c = objectClass();
    return c && c->removeProperty && c->removeProperty(object_, stringIdentifier(name));
}

std::optional<std::vector<NPIdentifier>> Page::enumerate() const {
    NPClass* c = objectClass();
    if (!c || c->structVersion < NP_CLASS_STRUCT_VERSION_ENUM || !c->enumerate)
        return std::nullopt;
    NPIdentifier* ids = nullptr;
    uint32_t count = 0;
    if (!c->enumerate(object_, &ids, &count)) return std::nullopt;
    std::vector<NPIdentifier> out;
    // A null list with a successful call gives an empty vector, which differs from the nullopt of
    // a failed or unsupported enumeration.
    if (ids) out.assign(ids, ids + count);
    memFree(ids);  // the list belongs to the browser
    return out;
}

}  // namespace webatm::host
