// The browser stand-in: loads a plug-in library the way a Linux NPAPI
// browser does and opens pages that embed it.
//
//   std::string error;
//   auto browser = webatm::host::Browser::load(path, &error);
//   auto page = browser->openPage("https://bank.example/atm.html");
//   page->set("Pin", Value("123456"));
//   std::optional<int32_t> rc = page->call("ConnectReader");
//   std::optional<Value> n = page->get("iNoR");
//   page.reset();        // NPP_Destroy
//   browser.reset();     // NP_Shutdown, dlclose
//
// Pages must be closed before their browser; a browser that ends with pages
// still open closes them first.
#ifndef WEBATM_HOST_BROWSER_H
#define WEBATM_HOST_BROWSER_H

#include <cstddef>
#include <memory>
#include <set>
#include <string>
#include <string_view>

#include "browser/page.h"
#include "browser/services.h"
#include "browser/value.h"
#include "npapi/npfunctions.h"

namespace webatm::host {

struct LoadOptions {
    // Keep the library mapped after NP_Shutdown (its static state survives
    // into the next load of the same path).
    bool keepLoaded = false;
};

class Browser {
public:
    // dlopen, NP_GetMIMEDescription, NP_Initialize(browser table, plug-in
    // table). Null with a reason in *error when any step fails (a missing
    // entry point, or NP_Initialize answering other than NPERR_NO_ERROR).
    static std::unique_ptr<Browser> load(const std::string& path, std::string* error = nullptr,
                                         LoadOptions options = {});
    Browser(const Browser&) = delete;
    Browser& operator=(const Browser&) = delete;
    // Closes open pages, calls NP_Shutdown and unloads the library.
    ~Browser();

    // A page at the address, with its plug-in instance (NPP_New) and its
    // scriptable object (NPP_GetValue). Null when NPP_New fails; see
    // lastNewError(). A page whose plug-in hands no object is still opened.
    std::unique_ptr<Page> openPage(const std::string& url);
    std::unique_ptr<Page> openPage(PageOptions options);
    NPError lastNewError() const { return lastNewError_; }

    const std::string& path() const { return path_; }
    const std::string& mimeDescription() const { return mimeDescription_; }
    // The plug-in's callback table as NP_Initialize filled it.
    const NPPluginFuncs& pluginFunctions() const { return pluginFuncs_; }
    // An exported symbol of the plug-in library (null when absent).
    void* symbol(const char* name) const;
    std::size_t openPages() const { return pages_.size(); }

    // Live blocks of the browser allocator (process-wide, see services.h).
    static std::size_t liveBlocks() { return host::liveBlocks(); }

private:
    friend class Page;
    Browser() = default;
    void forget(Page* page) { pages_.erase(page); }

    std::string path_;
    void* library_ = nullptr;
    bool keepLoaded_ = false;
    std::string mimeDescription_;
    NPNetscapeFuncs browserFuncs_{};
    NPPluginFuncs pluginFuncs_{};
    std::set<Page*> pages_;
    NPError lastNewError_ = NPERR_NO_ERROR;
};

}  // namespace webatm::host

#endif
