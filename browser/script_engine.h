// A page's JavaScript, run with JavaScriptCore against a plug-in object the
// way a browser runs it: the object under the embed element's id, window
// with location, alert, console, timers on a real event loop, Promises,
// XMLHttpRequest and fetch to the page's server, and the small document a
// bank's page uses (script_prelude.h).
#ifndef WEBATM_HOST_SCRIPT_ENGINE_H
#define WEBATM_HOST_SCRIPT_ENGINE_H

#include <JavaScriptCore/JavaScript.h>

#include <cstdio>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "browser/event_loop.h"
#include "browser/html_page.h"
#include "browser/module_source.h"
#include "npapi/npruntime.h"

namespace webatm::host {

class ScriptBridge;
class ScriptObserver;

struct ScriptPage {
    std::string href;               // window.location.href
    NPObject* plugin = nullptr;     // the scriptable object (null: none embedded)
    std::string pluginId;           // document.getElementById(pluginId) is the object
    std::string pluginGlobal;       // a global name for the object too ("" for none)
    std::vector<HtmlElement> elements;  // the page's elements, in page order
    std::vector<std::pair<std::string, std::string>> initialValues;  // element id, value
    std::string server;             // the command serving XMLHttpRequest ("" for none, page_server.h)
    std::string mimeDescription;    // the plug-in's NP_GetMIMEDescription, for navigator.mimeTypes
    std::string pluginFile;         // the plug-in library's file name, for navigator.plugins
    ScriptObserver* observer = nullptr;  // told of plug-in calls and requests (script_observer.h)
};

class ScriptEngine {
public:
    // Page output (alert, console.log, the element writes) goes to out,
    // errors and console.error to err.
    explicit ScriptEngine(const ScriptPage& page, std::FILE* out = stdout, std::FILE* err = stderr);
    ScriptEngine(const ScriptEngine&) = delete;
    ScriptEngine& operator=(const ScriptEngine&) = delete;
    // Gives back every plug-in object reference the script held, then ends
    // the heap.
    ~ScriptEngine();

    // Runs one classic script whose text starts at the line given of the
    // file named; false after an uncaught error, whose message is printed.
    bool run(std::string_view source, const std::string& name, int line = 1);
    // Runs a module inline in the page (its imports relative to folder), or
    // a module file, after the modules it imports (module_source.h); each
    // module file runs once. False after an uncaught error.
    bool runModule(std::string_view source, const std::string& name, int line, const std::string& folder);
    bool runModuleFile(const std::string& path);
    // DOMContentLoaded listeners, then the body's onload code (or
    // window.onload), then load listeners. False when any of them threw.
    bool fireLoad(std::string_view bodyOnload = {});
    // Runs the timers the page set, as they come due, until none is left
    // (a page that keeps re-arming them is stopped after 10000 runs).
    void runEventLoop();
    // A person's click on the page's element of that id; false (with the
    // reason on the error output) when there is none or it is disabled.
    bool click(const std::string& id);
    // Uncaught errors so far.
    int errors() const { return errors_; }

    // Hooks the page environment calls (script_prelude.h).
    struct Hooks;

private:
    void report(JSValueRef error, const char* prefix = "uncaught ");
    void line(std::FILE* to, std::string_view text);
    JSValueRef callPrelude(const char* name, std::vector<JSValueRef> args);
    void loadModule(const std::string& path);
    void evaluateModule(const ModuleSource& module, const std::string& path, const std::string& name, int line);

    JSGlobalContextRef ctx_ = nullptr;
    std::unique_ptr<ScriptBridge> bridge_;
    JSObjectRef prelude_ = nullptr;  // what the prelude returned, protected
    std::FILE* out_;
    std::FILE* err_;
    int errors_ = 0;
    std::string server_;
    EventLoop loop_;
    std::set<std::string> modules_;  // module files loaded (or being loaded)
};

}  // namespace webatm::host

#endif
