/*
 * Builds a JavaScript context around one page and drives it: scripts, modules, load events, timers
 * and clicks. The constructor hands the prelude script a set of native functions, each a
 * NativeHook leading back to the engine, and keeps the object the prelude returns. Later steps
 * enter the page through callPrelude, and the page comes back out through Hooks. Uncaught errors
 * are counted in errors_, and the script runners compare that counter before and after their work
 * to give their answer. The bridge must exist before the plug-in is wrapped and must go before the
 * context is released.
 */
#include "browser/script_engine.h"

#include <filesystem>
#include <fstream>
#include <sstream>

#include "browser/page_server.h"
#include "browser/script_bridge.h"
#include "browser/script_observer.h"
#include "browser/script_prelude.h"
#include "browser/script_text.h"
#include "browser/services.h"

// Exported by JavaScriptCore (its C interface's private header, not
// installed): the function told of a promise rejected with no handler.
extern "C" JS_EXPORT void JSGlobalContextSetUnhandledRejectionCallback(JSGlobalContextRef ctx,
                                                                       JSObjectRef function,
                                                                       JSValueRef* exception);

namespace webatm::host {
namespace {

// A page that keeps re-arming its timers is stopped after this many runs.
constexpr int kMostTimerRuns = 10000;

using HookFn = JSValueRef (*)(ScriptEngine&, JSContextRef, std::size_t, const JSValueRef[]);

// A native function of the page environment: the engine it serves and what
// it does.
struct NativeHook {
    // Not owned: the engine holds the context, and the context holds the function object that
    // carries this struct.
    ScriptEngine* engine;
    HookFn fn;
};

// The one entry point for all native functions: JavaScriptCore passes the function object being
// called, and its private data tells which HookFn to run. The this value and the exception slot
// are ignored, so a hook cannot throw into the page; it can only return a value.
JSValueRef callHook(JSContextRef ctx, JSObjectRef function, JSObjectRef, std::size_t argc,
                    const JSValueRef argv[], JSValueRef*) {
    auto* hook = static_cast<NativeHook*>(JSObjectGetPrivate(function));
    return hook->fn(*hook->engine, ctx, argc, argv);
}

// Runs when the function object is collected or its heap ends, and frees the NativeHook allocated
// with it. Nothing else may delete that struct.
void finalizeHook(JSObjectRef function) { delete static_cast<NativeHook*>(JSObjectGetPrivate(function)); }

// The class is created on the first call and shared by every engine afterwards. It is never
// released, so function objects can refer to it for as long as the process runs.
JSClassRef hookClass() {
    static JSClassRef cls = [] {
        JSClassDefinition d = kJSClassDefinitionEmpty;
        d.className = "NativeHook";
        d.callAsFunction = callHook;
        d.finalize = finalizeHook;
        return JSClassCreate(&d);
    }();
    return cls;
}

// No exception slot is passed, so a failing write is silently dropped.
void setProperty(JSContextRef ctx, JSObjectRef object, std::string_view name, JSValueRef value) {
    ScriptString key(name);
    JSObjectSetProperty(ctx, object, key, value, kJSPropertyAttributeNone, nullptr);
}

JSValueRef property(JSContextRef ctx, JSObjectRef object, std::string_view name) {
    ScriptString key(name);
    return JSObjectGetProperty(ctx, object, key, nullptr);
}

// An argument that was not passed becomes an empty string, so a hook can read a position without
// checking argc: print() with no argument writes an empty line.
std::string argument(JSContextRef ctx, std::size_t argc, const JSValueRef argv[], std::size_t i) {
    return i < argc ? utf8Of(ctx, argv[i]) : std::string();
}

JSValueRef undefined(JSContextRef ctx) { return JSValueMakeUndefined(ctx); }

// [[name, value], ...] in order.
JSValueRef attributesOf(JSContextRef ctx, const HtmlElement& element) {
    std::vector<JSValueRef> pairs;
    for (auto& [name, value] : element.attributes) {
        JSValueRef pair[] = {makeScriptString(ctx, name), makeScriptString(ctx, value)};
        pairs.push_back(JSObjectMakeArray(ctx, 2, pair, nullptr));
    }
    // An array of pairs rather than an object keeps the order and any repeated name; the prelude
    // puts the pairs into a Map, where the last of a repeated name wins.
    return JSObjectMakeArray(ctx, pairs.size(), pairs.data(), nullptr);
}

// [{tag, attributes, text}, ...]
JSValueRef elementsOf(JSContextRef ctx, const std::vector<HtmlElement>& elements) {
    std::vector<JSValueRef> out;
    for (const HtmlElement& e : elements) {
        JSObjectRef o = JSObjectMake(ctx, nullptr, nullptr);
        setProperty(ctx, o, "tag", makeScriptString(ctx, e.tag));
        setProperty(ctx, o, "attributes", attributesOf(ctx, e));
        setProperty(ctx, o, "text", makeScriptString(ctx, e.text));
        out.push_back(o);
    }
    return JSObjectMakeArray(ctx, out.size(), out.data(), nullptr);
}

}  // namespace

// Nested in ScriptEngine so that these functions can use its private members. They share the
// HookFn signature, and those with no answer for the script return undefined.
struct ScriptEngine::Hooks {
    static JSValueRef print(ScriptEngine& e, JSContextRef ctx, std::size_t argc, const JSValueRef argv[]) {
        e.line(e.out_, argument(ctx, argc, argv, 0));
        return undefined(ctx);
    }
    static JSValueRef printError(ScriptEngine& e, JSContextRef ctx, std::size_t argc, const JSValueRef argv[]) {
        e.line(e.err_, argument(ctx, argc, argv, 0));
        return undefined(ctx);
    }
    // transcript(label, text): "[label] text"
    static JSValueRef transcript(ScriptEngine& e, JSContextRef ctx, std::size_t argc, const JSValueRef argv[]) {
        e.line(e.out_, "[" + argument(ctx, argc, argv, 0) + "] " + argument(ctx, argc, argv, 1));
        return undefined(ctx);
    }
    static JSValueRef reportError(ScriptEngine& e, JSContextRef ctx, std::size_t argc, const JSValueRef argv[]) {
        // The page has already caught this error in the prelude, so nothing is rethrown: it is
        // counted and printed, and the page goes on.
        e.report(argc ? argv[0] : undefined(ctx));
        return undefined(ctx);
    }
    // (promise, reason)
    static JSValueRef unhandledRejection(ScriptEngine& e, JSContextRef ctx, std::size_t argc,
                                         const JSValueRef argv[]) {
        // The promise comes first and is not used; the reason is what gets printed. The prefix
        // sets it apart from an error thrown directly.
        e.report(argc > 1 ? argv[1] : undefined(ctx), "uncaught (in promise) ");
        return undefined(ctx);
    }
    // request(method, url, body) → {status, text}
    static JSValueRef request(ScriptEngine& e, JSContextRef ctx, std::size_t argc, const JSValueRef argv[]) {
        std::string method = argument(ctx, argc, argv, 0);
        std::string url = argument(ctx, argc, argv, 1);
        std::string body = argument(ctx, argc, argv, 2);
        // This only prints a notice. The request still goes to askServer with the empty command,
        // so the script gets a reply object on this path too.
        if (e.server_.empty()) e.line(e.err_, "webatm-browser: no server for " + method + " " + url);
        ServerReply reply = askServer(e.server_, method, url, body);
        // The observer is optional. It is told once the reply is known and before the script sees
        // it.
        if (ScriptObserver* observer = e.bridge_->observer()) observer->serverAsked(method, url, body, reply);
        JSObjectRef o = JSObjectMake(ctx, nullptr, nullptr);
        // The prelude takes status 0 as a network failure and any other number as an answer from
        // the server.
        setProperty(ctx, o, "status", JSValueMakeNumber(ctx, reply.status));
        setProperty(ctx, o, "text", makeScriptString(ctx, reply.body));
        return o;
    }
    // setTimer(delay) → id
    static JSValueRef setTimer(ScriptEngine& e, JSContextRef ctx, std::size_t argc, const JSValueRef argv[]) {
        // The prelude has already turned a delay that is not a number into 0 before it calls this.
        double delay = argc ? JSValueToNumber(ctx, argv[0], nullptr) : 0;
        // The id belongs to the event loop, not to the page: the prelude maps it to the id that
        // setTimeout or setInterval returned.
        return JSValueMakeNumber(ctx, e.loop_.schedule(delay));
    }
    static JSValueRef clearTimer(ScriptEngine& e, JSContextRef ctx, std::size_t argc, const JSValueRef argv[]) {
        if (argc) e.loop_.cancel(static_cast<int>(JSValueToNumber(ctx, argv[0], nullptr)));
        return undefined(ctx);
    }
};

// Sets up the page in a fixed order: context, bridge, hooks object, prelude, then the rejection
// callback. If the prelude throws or does not return an object, the error is reported and prelude_
// stays null; callPrelude then does nothing, so load events, timers and clicks have no effect.
ScriptEngine::ScriptEngine(const ScriptPage& page, std::FILE* out, std::FILE* err)
    : out_(out), err_(err), server_(page.server) {
    ctx_ = JSGlobalContextCreate(nullptr);  // a context group of its own: its heap ends with it
    JSContextRef ctx = ctx_;
    bridge_ = std::make_unique<ScriptBridge>(ctx, page.observer);

    // Passed to the prelude as an argument and not set as a global, so the page's scripts do not
    // find it under a name.
    JSObjectRef hooks = JSObjectMake(ctx, nullptr, nullptr);
    const std::pair<const char*, HookFn> natives[] = {
        {"print", Hooks::print},       {"printError", Hooks::printError},
        {"transcript", Hooks::transcript}, {"reportError", Hooks::reportError},
        {"request", Hooks::request},   {"setTimer", Hooks::setTimer},
        {"clearTimer", Hooks::clearTimer}};
    for (auto& [name, fn] : natives)
        setProperty(ctx, hooks, name, JSObjectMake(ctx, hookClass(), new NativeHook{this, fn}));
    setProperty(ctx, hooks, "href", makeScriptString(ctx, page.href));
    setProperty(ctx, hooks, "mimeDescription", makeScriptString(ctx, page.mimeDescription));
    setProperty(ctx, hooks, "pluginFile", makeScriptString(ctx, page.pluginFile));
    setProperty(ctx, hooks, "pluginId", makeScriptString(ctx, page.pluginId));
    setProperty(ctx, hooks, "pluginGlobal", makeScriptString(ctx, page.pluginGlobal));
    // Left out when there is no plug-in: the prelude tests for undefined to decide whether to put
    // an object in the embed element's place.
    if (page.plugin) setProperty(ctx, hooks, "plugin", bridge_->wrap(page.plugin));
    JSObjectRef values = JSObjectMake(ctx, nullptr, nullptr);
    // Keyed by element id, so if an id is listed twice the later value stands.
    for (auto& [id, value] : page.initialValues) setProperty(ctx, values, id, makeScriptString(ctx, value));
    setProperty(ctx, hooks, "initialValues", values);
    setProperty(ctx, hooks, "elements", elementsOf(ctx, page.elements));

    ScriptString source(kScriptPrelude);
    ScriptString name("webatm-browser prelude");
    JSValueRef exception = nullptr;
    // The prelude text is a function expression in parentheses, so evaluating it yields the
    // function without running its body. The call below does the work, with the global object and
    // the hooks as arguments.
    JSValueRef setup = JSEvaluateScript(ctx, source, nullptr, name, 1, &exception);
    JSValueRef args[] = {JSContextGetGlobalObject(ctx), hooks};
    JSValueRef made = exception ? nullptr
                                : JSObjectCallAsFunction(ctx, JSValueToObject(ctx, setup, nullptr), nullptr,
                                                         2, args, &exception);
    if (exception || !made || !JSValueIsObject(ctx, made)) {
        report(exception ? exception : undefined(ctx));
        return;
    }
    prelude_ = JSValueToObject(ctx, made, nullptr);
    // A reference in a C++ member does not keep a script object from being collected; this does,
    // until the destructor undoes it.
    JSValueProtect(ctx, prelude_);
    JSGlobalContextSetUnhandledRejectionCallback(
        ctx_, JSObjectMake(ctx, hookClass(), new NativeHook{this, Hooks::unhandledRejection}), nullptr);
}

// The context goes last because unprotecting a value needs it alive. prelude_ is null when the
// setup failed, so there may be nothing to unprotect.
ScriptEngine::~ScriptEngine() {
    if (prelude_) JSValueUnprotect(ctx_, prelude_);
    bridge_.reset();  // plug-in references go back while the plug-in is still loaded
    JSGlobalContextRelease(ctx_);
}

// The text is written by length, so a zero byte inside it does not cut it short. Flushing after
// each line keeps output and errors in the order they happened when both streams lead to the same
// place.
void ScriptEngine::line(std::FILE* to, std::string_view text) {
    std::fwrite(text.data(), 1, text.size(), to);
    std::fputc('\n', to);
    std::fflush(to);
}

// "uncaught Error: message (page.html:12)"
void ScriptEngine::report(JSValueRef error, const char* prefix) {
    // Counting happens here, before anything is printed, because run, runModule, runModuleFile and
    // fireLoad judge success by this number.
    ++errors_;
    std::string where;
    if (JSValueIsObject(ctx_, error)) {
        JSObjectRef e = JSValueToObject(ctx_, error, nullptr);
        JSValueRef file = property(ctx_, e, "sourceURL");
        JSValueRef lineNumber = property(ctx_, e, "line");
        // Both properties are checked by type because a page may throw anything. Without them the
        // place is left out: throw 'boom' prints "uncaught boom".
        if (JSValueIsString(ctx_, file) && JSValueIsNumber(ctx_, lineNumber))
            where = " (" + utf8Of(ctx_, file) + ":" +
                    std::to_string(static_cast<int>(JSValueToNumber(ctx_, lineNumber, nullptr))) + ")";
    }
    line(err_, prefix + utf8Of(ctx_, error) + where);
}

// Calls one of the functions the prelude returned, by name, with the prelude's object as this. The
// result is null when there is no prelude or when the function threw; a throw is also reported.
// The names must match the object at the end of kScriptPrelude.
JSValueRef ScriptEngine::callPrelude(const char* name, std::vector<JSValueRef> args) {
    if (!prelude_) return nullptr;
    JSValueRef fn = property(ctx_, prelude_, name);
    JSValueRef exception = nullptr;
    JSValueRef result = JSObjectCallAsFunction(ctx_, JSValueToObject(ctx_, fn, nullptr), prelude_,
                                               args.size(), args.data(), &exception);
    if (exception) report(exception);
    // Runs even after an exception, so plug-in calls that came in during the script are handled
    // before control returns to the caller.
    runAsyncCalls();
    return exception ? nullptr : result;
}

bool ScriptEngine::run(std::string_view source, const std::string& name, int line) {
    // The counter is compared rather than the exception tested, because errors can also arrive
    // through reportError, an unhandled rejection or a plug-in call run afterwards.
    int before = errors_;
    ScriptString text(source);
    ScriptString url(name);
    JSValueRef exception = nullptr;
    JSEvaluateScript(ctx_, text, nullptr, url, line, &exception);
    if (exception) report(exception);
    runAsyncCalls();
    return errors_ == before;
}

// Runs one translated module after the modules it imports. A translation error or an exception
// while evaluating the text is reported and ends this module early; both callers learn of it
// through errors_.
void ScriptEngine::evaluateModule(const ModuleSource& module, const std::string& path,
                                  const std::string& name, int line) {
    if (!module.error.empty()) {
        ++errors_;
        // The parameter line hides the method of that name, hence this->.
        this->line(err_, "uncaught SyntaxError: " + module.error + " (" + name + ")");
        return;
    }
    // Imports are loaded in the order listed. One that cannot be read is counted as an error but
    // does not stop this module here; asking the prelude for it later throws "did not load".
    for (const std::string& dependency : module.imports) loadModule(dependency);
    ScriptString text(module.script);
    ScriptString url(name);
    JSValueRef exception = nullptr;
    // This evaluation only produces the module's body as a function. The body runs when the
    // prelude's evaluateModule calls it with its import function and namespace.
    JSValueRef body = JSEvaluateScript(ctx_, text, nullptr, url, line, &exception);
    if (exception) {
        report(exception);
        return;
    }
    // An empty path, as runModule passes, leaves the module unregistered, so no other module can
    // import it.
    callPrelude("evaluateModule", {makeScriptString(ctx_, path), body});
}

void ScriptEngine::loadModule(const std::string& path) {
    // The path is recorded before the file is opened, which is what ends the recursion on a cycle.
    // A file that cannot be read stays recorded too, so it is reported once however many modules
    // import it.
    if (!modules_.insert(path).second) return;  // loaded, or loading further up an import cycle
    // Binary mode leaves the bytes as they are in the file.
    std::ifstream in(path, std::ios::binary);
    std::string name = std::filesystem::path(path).filename().string();
    if (!in) {
        ++errors_;
        line(err_, "uncaught Error: cannot load module " + path);
        return;
    }
    std::ostringstream text;
    text << in.rdbuf();
    evaluateModule(moduleScript(text.str(), std::filesystem::path(path).parent_path().string(), path), path, name, 1);
}

// Not entered in modules_, so the same inline source runs each time it is given.
bool ScriptEngine::runModule(std::string_view source, const std::string& name, int line,
                             const std::string& folder) {
    int before = errors_;
    evaluateModule(moduleScript(source, folder, ""), "", name, line);
    return errors_ == before;
}

bool ScriptEngine::runModuleFile(const std::string& path) {
    int before = errors_;
    // modules_ compares paths as strings, so "js/./a.js" and "js/a.js" must become the same text
    // to count as one file. A path already recorded is not run again; the call then adds no error
    // and returns true.
    loadModule(std::filesystem::path(path).lexically_normal().string());
    return errors_ == before;
}

bool ScriptEngine::fireLoad(std::string_view bodyOnload) {
    int before = errors_;
    // An empty string makes the prelude use window.onload instead of the body's code.
    callPrelude("fireLoad", {makeScriptString(ctx_, bodyOnload)});
    return errors_ == before;
}

// Each pass first serves plug-in calls until the next timer is due, then takes that timer and has
// the prelude run it. It returns at once if the page set no timer.
void ScriptEngine::runEventLoop() {
    for (int ran = 0; !loop_.idle(); ++ran) {
        // Checked before the pass, so 10000 passes are completed and the next one is refused.
        // Stopping prints a notice but leaves errors_ alone.
        if (ran == kMostTimerRuns) {
            line(err_, "timers still pending after " + std::to_string(kMostTimerRuns) + " runs; stopped");
            return;
        }
        // A plug-in's call from another of its threads runs when it comes,
        // as in a browser, not only after the next timer.
        while (waitForAsyncCall(loop_.nextDue())) {
            runAsyncCalls();
            // The plug-in's call may have cleared the last timer, and then there is no next due
            // time to wait for.
            if (loop_.idle()) return;
        }
        std::optional<int> id = loop_.next();
        // The id is the loop's; fireTimer finds the page's timer by it. An interval is set again
        // there, which keeps the loop from going idle until the page clears it.
        if (id) callPrelude("fireTimer", {JSValueMakeNumber(ctx_, *id)});
    }
}

// The prelude answers with an empty string when the click was made, or with the reason it was not.
// An error in the page's click handler does not make this false, since it is counted in errors_
// instead; a refused click is printed but not counted.
bool ScriptEngine::click(const std::string& id) {
    JSValueRef refused = callPrelude("click", {makeScriptString(ctx_, id)});
    std::string reason = refused ? utf8Of(ctx_, refused) : "";
    if (reason.empty()) return true;
    line(err_, "webatm-browser: " + reason);
    return false;
}

}  // namespace webatm::host
