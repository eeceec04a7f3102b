#include "browser/script_engine.h"

#include <duktape.h>

#include <cstdlib>

#include "browser/page_server.h"
#include "browser/script_bridge.h"
#include "browser/script_observer.h"
#include "browser/script_prelude.h"
#include "browser/services.h"

namespace webatm::host {
namespace {

#define ENGINE_KEY DUK_HIDDEN_SYMBOL("engine")
#define FIRE_LOAD_KEY "fireLoad"

void fatal(void*, const char* message) {
    std::fprintf(stderr, "webatm-browser: script engine failure: %s\n", message ? message : "");
    std::abort();
}

// A stored script text as one value.
void pushString(duk_context* ctx, std::string_view s) { duk_push_lstring(ctx, s.data(), s.size()); }

}  // namespace

ScriptEngine::ScriptEngine(const ScriptPage& page, std::FILE* out, std::FILE* err)
    : out_(out), err_(err), server_(page.server) {
    ctx_ = duk_create_heap(nullptr, nullptr, nullptr, nullptr, fatal);
    duk_context* ctx = ctx_;

    duk_push_global_stash(ctx);
    duk_push_pointer(ctx, this);
    duk_put_prop_literal(ctx, -2, ENGINE_KEY);
    setScriptObserver(ctx, page.observer);

    duk_eval_string(ctx, kScriptPrelude);  // [stash prelude]
    duk_push_global_object(ctx);
    duk_push_object(ctx);  // the hooks
    const duk_function_list_entry hooks[] = {{"print", hookPrint, 1},
                                             {"printError", hookPrintError, 1},
                                             {"transcript", hookTranscript, 2},
                                             {"reportError", hookReportError, 1},
                                             {"request", hookRequest, 3},
                                             {nullptr, nullptr, 0}};
    duk_put_function_list(ctx, -1, hooks);
    pushString(ctx, page.href);
    duk_put_prop_literal(ctx, -2, "href");
    pushString(ctx, page.pluginId);
    duk_put_prop_literal(ctx, -2, "pluginId");
    pushString(ctx, page.pluginGlobal);
    duk_put_prop_literal(ctx, -2, "pluginGlobal");
    if (page.plugin) {
        pushPluginObject(ctx, page.plugin);
        duk_put_prop_literal(ctx, -2, "plugin");
    }
    duk_push_object(ctx);
    for (auto& [id, value] : page.initialValues) {
        pushString(ctx, value);
        duk_put_prop_lstring(ctx, -2, id.data(), id.size());
    }
    duk_put_prop_literal(ctx, -2, "initialValues");
    duk_call(ctx, 2);  // [stash fireLoad]
    duk_put_prop_literal(ctx, -2, FIRE_LOAD_KEY);
    duk_pop(ctx);
}

ScriptEngine::~ScriptEngine() {
    if (ctx_) duk_destroy_heap(ctx_);  // runs the finalizers that release plug-in objects
}

ScriptEngine& ScriptEngine::of(duk_context* ctx) {
    duk_push_global_stash(ctx);
    duk_get_prop_literal(ctx, -1, ENGINE_KEY);
    auto* engine = static_cast<ScriptEngine*>(duk_get_pointer(ctx, -1));
    duk_pop_2(ctx);
    return *engine;
}

void ScriptEngine::line(std::FILE* to, std::string_view text) {
    std::fwrite(text.data(), 1, text.size(), to);
    std::fputc('\n', to);
    std::fflush(to);
}

int ScriptEngine::hookPrint(duk_context* ctx) {
    of(ctx).line(of(ctx).out_, duk_safe_to_string(ctx, 0));
    return 0;
}

int ScriptEngine::hookPrintError(duk_context* ctx) {
    of(ctx).line(of(ctx).err_, duk_safe_to_string(ctx, 0));
    return 0;
}

int ScriptEngine::hookTranscript(duk_context* ctx) {
    duk_push_sprintf(ctx, "[#%s] %s", duk_safe_to_string(ctx, 0), duk_safe_to_string(ctx, 1));
    of(ctx).line(of(ctx).out_, duk_get_string(ctx, -1));
    return 0;
}

int ScriptEngine::hookReportError(duk_context* ctx) {
    of(ctx).report(0);
    return 0;
}

// request(method, url, body) → {status, text}
int ScriptEngine::hookRequest(duk_context* ctx) {
    ServerReply reply;
    {
        std::string method = duk_safe_to_string(ctx, 0);
        std::string url = duk_safe_to_string(ctx, 1);
        std::string body = duk_safe_to_string(ctx, 2);
        ScriptEngine& engine = of(ctx);
        if (engine.server_.empty())
            engine.line(engine.err_, "webatm-browser: no server for " + method + " " + url);
        reply = askServer(engine.server_, method, url, body);
        if (ScriptObserver* observer = scriptObserver(ctx)) observer->serverAsked(method, url, body, reply);
    }
    duk_push_object(ctx);
    duk_push_int(ctx, reply.status);
    duk_put_prop_literal(ctx, -2, "status");
    pushString(ctx, reply.body);
    duk_put_prop_literal(ctx, -2, "text");
    return 1;
}

// "uncaught Error: message (page.html:12)"
void ScriptEngine::report(int idx) {
    duk_context* ctx = ctx_;
    ++errors_;
    idx = duk_normalize_index(ctx, idx);
    std::string where;
    if (duk_is_error(ctx, idx)) {
        duk_get_prop_literal(ctx, idx, "fileName");
        duk_get_prop_literal(ctx, idx, "lineNumber");
        if (duk_is_string(ctx, -2) && duk_is_number(ctx, -1))
            where = std::string(" (") + duk_get_string(ctx, -2) + ":" +
                    std::to_string(duk_get_int(ctx, -1)) + ")";
        duk_pop_2(ctx);
    }
    duk_dup(ctx, idx);
    std::string message = std::string("uncaught ") + duk_safe_to_string(ctx, -1) + where;
    duk_pop(ctx);
    line(err_, message);
}

bool ScriptEngine::run(std::string_view source, const std::string& name) {
    duk_context* ctx = ctx_;
    int before = errors_;
    pushString(ctx, source);
    duk_push_string(ctx, name.c_str());
    if (duk_pcompile(ctx, 0) != 0 || duk_pcall(ctx, 0) != 0) report(-1);
    duk_pop(ctx);
    runAsyncCalls();
    return errors_ == before;
}

bool ScriptEngine::fireLoad(std::string_view bodyOnload) {
    duk_context* ctx = ctx_;
    int before = errors_;
    duk_push_global_stash(ctx);
    duk_get_prop_literal(ctx, -1, FIRE_LOAD_KEY);
    pushString(ctx, bodyOnload);
    if (duk_pcall(ctx, 1) != 0) report(-1);
    duk_pop_2(ctx);
    runAsyncCalls();
    return errors_ == before;
}

}  // namespace webatm::host
