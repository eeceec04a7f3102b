#include "browser/browser.h"

#include <dlfcn.h>

#include <vector>

#include "browser/window_object.h"

namespace webatm::host {
namespace {

void fail(std::string* error, std::string message) {
    if (error) *error = std::move(message);
}

std::string dlReason() {
    const char* reason = dlerror();
    return reason ? reason : "unknown reason";
}

}  // namespace

std::unique_ptr<Browser> Browser::load(const std::string& path, std::string* error,
                                       LoadOptions options) {
    std::unique_ptr<Browser> browser(new Browser);
    browser->path_ = path;
    browser->keepLoaded_ = options.keepLoaded;
    browser->library_ = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!browser->library_) {
        fail(error, "cannot load " + path + ": " + dlReason());
        return nullptr;
    }
    auto mime = reinterpret_cast<NP_GetMIMEDescriptionFunc>(browser->symbol("NP_GetMIMEDescription"));
    auto initialize = reinterpret_cast<NP_InitializeFunc>(browser->symbol("NP_Initialize"));
    if (!mime || !initialize || !browser->symbol("NP_Shutdown")) {
        fail(error, path + " lacks NP_GetMIMEDescription, NP_Initialize or NP_Shutdown");
        dlclose(browser->library_);
        browser->library_ = nullptr;
        return nullptr;
    }
    const char* description = mime();
    browser->mimeDescription_ = description ? description : "";

    browser->browserFuncs_ = browserFunctions();
    browser->pluginFuncs_.size = sizeof(NPPluginFuncs);
    NPError rc = initialize(&browser->browserFuncs_, &browser->pluginFuncs_);
    if (rc != NPERR_NO_ERROR) {
        fail(error, "NP_Initialize answered " + std::to_string(rc));
        dlclose(browser->library_);  // not initialized, so no NP_Shutdown
        browser->library_ = nullptr;
        return nullptr;
    }
    const NPPluginFuncs& f = browser->pluginFuncs_;
    if (!f.newp || !f.destroy || !f.getvalue) {
        fail(error, "NP_Initialize left NPP_New, NPP_Destroy or NPP_GetValue unset");
        return nullptr;  // the destructor shuts the plug-in down
    }
    return browser;
}

Browser::~Browser() {
    if (!library_) return;
    for (Page* page : std::vector<Page*>(pages_.begin(), pages_.end())) page->close();
    runAsyncCalls();  // nothing may call into the library once it is gone
    if (auto shutdown = reinterpret_cast<NP_ShutdownFunc>(symbol("NP_Shutdown"))) shutdown();
    if (!keepLoaded_) {
        dlclose(library_);
        destroyRetiredWindows(this);
    }
}

void* Browser::symbol(const char* name) const {
    return library_ ? dlsym(library_, name) : nullptr;
}

std::unique_ptr<Page> Browser::openPage(const std::string& url) {
    PageOptions options;
    options.url = url;
    return openPage(std::move(options));
}

std::unique_ptr<Page> Browser::openPage(PageOptions options) {
    std::unique_ptr<Page> page(new Page(*this, std::move(options)));
    pages_.insert(page.get());
    lastNewError_ = page->open();
    if (lastNewError_ != NPERR_NO_ERROR) return nullptr;  // the page ends without NPP_Destroy
    return page;
}

}  // namespace webatm::host
