// A page's JavaScript, run with duktape against a plug-in object the way a
// browser runs it: the object under the embed element's id, window with
// location.href, alert, console.log and a small document.
#ifndef WEBATM_HOST_SCRIPT_ENGINE_H
#define WEBATM_HOST_SCRIPT_ENGINE_H

#include <cstdio>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "npapi/npruntime.h"

struct duk_hthread;

namespace webatm::host {

class ScriptObserver;

struct ScriptPage {
    std::string href;               // window.location.href
    NPObject* plugin = nullptr;     // the scriptable object (null: none embedded)
    std::string pluginId;           // document.getElementById(pluginId) is the object
    std::string pluginGlobal;       // a global name for the object too ("" for none)
    std::vector<std::pair<std::string, std::string>> initialValues;  // element id, value
    std::string server;             // the command serving XMLHttpRequest ("" for none, page_server.h)
    ScriptObserver* observer = nullptr;  // told of plug-in calls and requests (script_observer.h)
};

class ScriptEngine {
public:
    // Page output (alert, console.log, the transcript) goes to out, errors
    // and console.error to err.
    explicit ScriptEngine(const ScriptPage& page, std::FILE* out = stdout, std::FILE* err = stderr);
    ScriptEngine(const ScriptEngine&) = delete;
    ScriptEngine& operator=(const ScriptEngine&) = delete;
    // Ends the heap and with it every reference the script held.
    ~ScriptEngine();

    // Runs one script; false after an uncaught error, whose message is printed.
    bool run(std::string_view source, const std::string& name);
    // DOMContentLoaded listeners, then the body's onload code (or
    // window.onload), then load listeners, then the timers the page set.
    // False when any of them threw.
    bool fireLoad(std::string_view bodyOnload = {});
    // Uncaught errors so far.
    int errors() const { return errors_; }

private:
    static int hookPrint(duk_hthread* ctx);
    static int hookPrintError(duk_hthread* ctx);
    static int hookTranscript(duk_hthread* ctx);
    static int hookReportError(duk_hthread* ctx);
    static int hookRequest(duk_hthread* ctx);
    static ScriptEngine& of(duk_hthread* ctx);
    void report(int idx);
    void line(std::FILE* to, std::string_view text);

    duk_hthread* ctx_ = nullptr;
    std::FILE* out_;
    std::FILE* err_;
    int errors_ = 0;
    std::string server_;
};

}  // namespace webatm::host

#endif
