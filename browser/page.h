// One page of the browser stand-in with its plug-in instance: the window
// object the plug-in sees, the instance handle and the scriptable object,
// driven only through the object's NPClass callbacks.
#ifndef WEBATM_HOST_PAGE_H
#define WEBATM_HOST_PAGE_H

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "browser/value.h"
#include "npapi/npfunctions.h"

namespace webatm::host {

class Browser;

// How a page embeds the plug-in.
struct PageOptions {
    std::string url;
    std::string mimeType = "application/qelt-webatm-plugin";
    // Attributes of the <embed>/<object> element, in order (argn/argv).
    std::vector<std::pair<std::string, std::string>> attributes;
};

class Page {
public:
    Page(const Page&) = delete;
    Page& operator=(const Page&) = delete;
    // Closes the page (see close()).
    ~Page();

    const std::string& url() const { return options_.url; }
    NPP instance() { return &instance_; }
    // The scriptable object from NPP_GetValue; the page holds the reference
    // the plug-in handed over. Null when the plug-in gave none.
    NPObject* object() const { return object_; }
    NPClass* objectClass() const { return object_ ? object_->_class : nullptr; }
    // The page's window object (browser-owned; window.location.href is url()).
    NPObject* window() const { return window_; }

    // Script access through the object's class callbacks. Property reads and
    // call results are copied and then released with NPN_ReleaseVariantValue,
    // so every string the plug-in hands over is freed by the browser.
    bool hasProperty(std::string_view name) const;
    bool hasMethod(std::string_view name) const;
    // nullopt when getProperty returns false (or the class has none).
    std::optional<Value> get(std::string_view name) const;
    // setProperty's answer.
    bool set(std::string_view name, const Value& value) const;
    // invoke's result; nullopt when invoke returns false.
    std::optional<Value> invoke(std::string_view name, std::span<const Value> args = {}) const;
    // A method as a page calls it: the Int32 result, nullopt when invoke
    // returns false or gives back something other than an Int32.
    std::optional<int32_t> call(std::string_view name, std::span<const Value> args = {}) const;
    std::optional<Value> invokeDefault(std::span<const Value> args = {}) const;
    std::optional<Value> construct(std::span<const Value> args = {}) const;
    bool removeProperty(std::string_view name) const;
    // The identifiers from enumerate (freed by the browser); nullopt when it
    // returns false.
    std::optional<std::vector<NPIdentifier>> enumerate() const;

    // The raw instance callback NPP_GetValue.
    NPError getValue(NPPVariable variable, void* value);

    // Releases the object, calls NPP_Destroy and retires the window object.
    // Idempotent; the plug-in's answer to NPP_Destroy is kept.
    void close();
    bool isOpen() const { return browser_ != nullptr; }
    NPError destroyResult() const { return destroyResult_; }

private:
    friend class Browser;
    Page(Browser& browser, PageOptions options);
    NPError open();

    Browser* browser_;
    PageOptions options_;
    NPP_t instance_{};
    NPObject* window_ = nullptr;
    NPObject* object_ = nullptr;
    NPError destroyResult_ = NPERR_NO_ERROR;
};

}  // namespace webatm::host

#endif
