#include "browser/script_prelude.h"

namespace webatm::host {

const char* const kScriptPrelude = R"JS((function (global, hooks) {
    function joined(args) {
        return Array.prototype.map.call(args, function (a) { return String(a); }).join(' ');
    }
    global.window = global;
    global.self = global;
    global.alert = function (message) {
        hooks.print('alert: ' + (message === undefined ? '' : String(message)));
    };
    global.console = {
        log: function () { hooks.print(joined(arguments)); },
        info: function () { hooks.print(joined(arguments)); },
        warn: function () { hooks.printError(joined(arguments)); },
        error: function () { hooks.printError(joined(arguments)); }
    };
    global.location = { href: hooks.href, toString: function () { return this.href; } };

    // Timers run in virtual time once the load sequence is done, so a page
    // never waits; a page that keeps re-arming them is stopped.
    var timers = [], timerSeq = 0, now = 0;
    global.setTimeout = function (fn, delay) {
        var id = ++timerSeq;
        timers.push({ id: id, at: now + (Number(delay) || 0), fn: fn,
                      args: Array.prototype.slice.call(arguments, 2) });
        return id;
    };
    global.clearTimeout = function (id) {
        timers = timers.filter(function (t) { return t.id !== id; });
    };
    function runTimers() {
        for (var ran = 0; timers.length && ran < 10000; ++ran) {
            timers.sort(function (a, b) { return a.at - b.at || a.id - b.id; });
            var t = timers.shift();
            now = t.at;
            if (typeof t.fn === 'function') run(function () { t.fn.apply(global, t.args); });
        }
        if (timers.length) hooks.printError('timers still pending after 10000 runs; stopped');
    }

    // Requests to the page's server (page_server.h); a synchronous request
    // completes within send, an asynchronous one as a timer.
    function XMLHttpRequest() {
        this.readyState = 0;
        this.status = 0;
        this.responseText = '';
    }
    XMLHttpRequest.prototype.open = function (method, url, async) {
        this.method = String(method).toUpperCase();
        this.url = String(url);
        this.async = async !== false;
        this.readyState = 1;
    };
    XMLHttpRequest.prototype.setRequestHeader = function () {};
    XMLHttpRequest.prototype.send = function (body) {
        var xhr = this;
        var reply = hooks.request(xhr.method, xhr.url, body === undefined || body === null ? '' : String(body));
        function complete() {
            xhr.status = reply.status;
            xhr.responseText = reply.text;
            xhr.readyState = 4;
            if (typeof xhr.onreadystatechange === 'function') xhr.onreadystatechange();
            if (reply.status && typeof xhr.onload === 'function') xhr.onload();
            if (!reply.status && typeof xhr.onerror === 'function') xhr.onerror();
        }
        if (xhr.async) global.setTimeout(complete, 0); else complete();
    };
    global.XMLHttpRequest = XMLHttpRequest;

    var listeners = {};
    function addEventListener(type, listener) {
        (listeners[type] = listeners[type] || []).push(listener);
    }
    global.addEventListener = addEventListener;

    // Elements other than the plug-in: what the page writes into them is
    // the page's visible output, one transcript line per write.
    var elements = {};
    function element(id) {
        var fields = { value: hooks.initialValues[id] === undefined ? '' : hooks.initialValues[id] };
        var el = { id: id, style: {}, disabled: false,
                   setAttribute: function (n, v) { this[n] = String(v); },
                   getAttribute: function (n) { return this[n] === undefined ? null : this[n]; },
                   addEventListener: function () {} };
        ['textContent', 'innerHTML', 'innerText', 'value'].forEach(function (name) {
            Object.defineProperty(el, name, {
                get: function () { return fields[name] === undefined ? '' : fields[name]; },
                set: function (v) { fields[name] = String(v); hooks.transcript(id, String(v)); },
                enumerable: true
            });
        });
        return el;
    }
    global.document = {
        readyState: 'loading',
        location: global.location,
        getElementById: function (id) {
            id = String(id);
            if (hooks.plugin !== undefined && id === hooks.pluginId) return hooks.plugin;
            return elements[id] || (elements[id] = element(id));
        },
        addEventListener: addEventListener
    };
    if (hooks.pluginGlobal && hooks.plugin !== undefined && !(hooks.pluginGlobal in global))
        global[hooks.pluginGlobal] = hooks.plugin;

    function run(handler, event, target) {
        try { handler.call(target, event); } catch (e) { hooks.reportError(e); }
    }
    function fire(type, target) {
        (listeners[type] || []).forEach(function (l) { run(l, { type: type, target: target }, target); });
    }
    return function fireLoad(bodyOnload) {
        document.readyState = 'interactive';
        fire('DOMContentLoaded', document);
        document.readyState = 'complete';
        if (bodyOnload) {
            try { run(new Function('event', bodyOnload), { type: 'load' }, global); }
            catch (e) { hooks.reportError(e); }
        } else if (typeof global.onload === 'function') {
            run(global.onload, { type: 'load' }, global);
        }
        fire('load', global);
        runTimers();
    };
}))JS";

}  // namespace webatm::host
