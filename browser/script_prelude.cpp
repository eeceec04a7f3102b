/*
 * Holds the browser side of a page as one JavaScript text: window, location, navigator, timers,
 * requests, events, elements and modules. The script is a function that receives the global object
 * and the engine's hooks, sets up the global names and returns the four functions the engine calls
 * later. Its tables of timers, elements and modules live in the closure, so they last as long as
 * the engine keeps that returned object. Page handlers go through run, which reports an error and
 * lets the page continue, and visible output leaves through the print and transcript hooks.
 */
#include "browser/script_prelude.h"

namespace webatm::host {

// The raw string ends at the first )JS" in it, so the script must not contain that sequence. The
// names fireLoad, fireTimer, click and evaluateModule are looked up as strings by callPrelude, so
// renaming one means changing script_engine.cpp too. Order inside the script counts: location is
// set before Document reads it, and the Element class is complete before the loop that makes an
// element for each entry of hooks.elements.
const char* const kScriptPrelude = R"JS((function (global, hooks) {
'use strict';
const joined = (args) => Array.from(args, (a) => String(a)).join(' ');
global.window = global;
global.self = global;
global.alert = (message) => hooks.print('alert: ' + (message === undefined ? '' : String(message)));
// Nobody answers a question the page asks: the person agrees.
global.confirm = (message) => { hooks.print('confirm: ' + String(message) + ' -> OK'); return true; };
global.console = {
    log: (...a) => hooks.print(joined(a)),
    info: (...a) => hooks.print(joined(a)),
    debug: (...a) => hooks.print(joined(a)),
    warn: (...a) => hooks.printError(joined(a)),
    error: (...a) => hooks.printError(joined(a))
};

// Handlers the page gives us: an error is the page's uncaught error; the
// page goes on. (A rejection nobody handles is reported by the engine.)
function run(handler, thisArg, ...args) {
    try {
        handler.apply(thisArg, args);
    } catch (e) {
        hooks.reportError(e);
    }
}

// The page address, split as a browser's location splits it.
function locationOf(href) {
    const m = /^([A-Za-z][A-Za-z0-9+.-]*:)(?:\/\/([^\/?#]*))?([^?#]*)(\?[^#]*)?(#.*)?$/.exec(href) || [];
    const host = (m[2] || '').replace(/^.*@/, '');
    const colon = host.lastIndexOf(':');
    const hostname = colon >= 0 && !host.endsWith(']') ? host.slice(0, colon) : host;
    const protocol = m[1] || '';
    return {
        href, protocol, host, hostname,
        port: colon >= 0 ? host.slice(colon + 1) : '',
        pathname: m[3] || '', search: m[4] || '', hash: m[5] || '',
        origin: m[2] !== undefined ? protocol + '//' + host : 'null',
        toString() { return this.href; },
        assign(url) { hooks.print('navigate: ' + url); },
        replace(url) { hooks.print('navigate: ' + url); },
        reload() { hooks.print('navigate: reload'); }
    };
}
global.location = locationOf(hooks.href);

// The plug-in as navigator.plugins and navigator.mimeTypes list it, from its
// MIME description ("type:suffixes:description;...").
const mimeTypes = {};
const navigatorPlugin = { name: '', filename: hooks.pluginFile, description: '', length: 0 };
for (const entry of hooks.mimeDescription.split(';').filter((e) => e)) {
    const [type, suffixes = '', description = ''] = entry.split(':');
    const mime = { type, suffixes, description, enabledPlugin: navigatorPlugin };
    navigatorPlugin[navigatorPlugin.length++] = mime;
    navigatorPlugin.name = navigatorPlugin.description = navigatorPlugin.description || description;
    mimeTypes[type] = mime;
}
global.navigator = {
    userAgent: 'Mozilla/5.0 (X11; Linux x86_64) webatm-browser (NPAPI stand-in)',
    platform: 'Linux x86_64', language: 'zh-TW', languages: ['zh-TW'], cookieEnabled: false,
    plugins: hooks.mimeDescription ? [navigatorPlugin] : [],
    mimeTypes,
    javaEnabled: () => false
};

class URLSearchParams {
    #pairs = [];
    constructor(init = '') {
        String(init).replace(/^\?/, '').split('&').filter((p) => p).forEach((p) => {
            const eq = p.indexOf('=');
            const decode = (s) => decodeURIComponent(s.replace(/\+/g, ' '));
            this.#pairs.push(eq < 0 ? [decode(p), ''] : [decode(p.slice(0, eq)), decode(p.slice(eq + 1))]);
        });
    }
    get(name) { const p = this.#pairs.find(([n]) => n === name); return p ? p[1] : null; }
    getAll(name) { return this.#pairs.filter(([n]) => n === name).map(([, v]) => v); }
    has(name) { return this.#pairs.some(([n]) => n === name); }
    set(name, value) { this.delete(name); this.append(name, value); }
    append(name, value) { this.#pairs.push([String(name), String(value)]); }
    delete(name) { this.#pairs = this.#pairs.filter(([n]) => n !== name); }
    toString() {
        return this.#pairs.map(([n, v]) => encodeURIComponent(n) + '=' + encodeURIComponent(v)).join('&');
    }
}
global.URLSearchParams = URLSearchParams;

// Timers: the native event loop says when one is due; an interval is set
// again each time it runs.
const timers = new Map();   // page's id -> {fn, args, delay, repeat, due}
const dueIds = new Map();   // event loop id -> page's id
let timerSeq = 0;
function arm(id) {
    const t = timers.get(id);
    t.due = hooks.setTimer(t.delay);
    dueIds.set(t.due, id);
}
function addTimer(fn, delay, args, repeat) {
    const id = ++timerSeq;
    timers.set(id, { fn, args, delay: Number(delay) || 0, repeat });
    arm(id);
    return id;
}
function clearTimer(id) {
    const t = timers.get(id);
    if (!t) return;
    hooks.clearTimer(t.due);
    dueIds.delete(t.due);
    timers.delete(id);
}
global.setTimeout = (fn, delay, ...args) => addTimer(fn, delay, args, false);
global.setInterval = (fn, delay, ...args) => addTimer(fn, delay, args, true);
global.clearTimeout = clearTimer;
global.clearInterval = clearTimer;
if (typeof global.queueMicrotask !== 'function')
    global.queueMicrotask = (fn) => { Promise.resolve().then(() => run(fn, global)); };
function fireTimer(due) {
    const id = dueIds.get(due);
    dueIds.delete(due);
    const t = timers.get(id);
    if (!t) return;
    if (t.repeat) arm(id); else timers.delete(id);
    if (typeof t.fn === 'function') run(t.fn, global, ...t.args);
}

// Requests to the page's server (page_server.h); a synchronous request
// completes within send, an asynchronous one as a timer.
class XMLHttpRequest {
    constructor() {
        this.readyState = 0;
        this.status = 0;
        this.responseText = '';
    }
    open(method, url, async) {
        this.method = String(method).toUpperCase();
        this.url = String(url);
        this.async = async !== false;
        this.readyState = 1;
    }
    setRequestHeader() {}
    send(body) {
        const reply = hooks.request(this.method, this.url, body === undefined || body === null ? '' : String(body));
        const complete = () => {
            this.status = reply.status;
            this.responseText = reply.text;
            this.readyState = 4;
            if (typeof this.onreadystatechange === 'function') run(this.onreadystatechange, this);
            if (reply.status && typeof this.onload === 'function') run(this.onload, this);
            if (!reply.status && typeof this.onerror === 'function') run(this.onerror, this);
        };
        if (this.async) global.setTimeout(complete, 0); else complete();
    }
}
global.XMLHttpRequest = XMLHttpRequest;

// fetch over the same server: a server that did not run is a network error.
global.fetch = (resource, init = {}) => new Promise((resolve, reject) => {
    const method = String(init.method || 'GET').toUpperCase();
    const body = init.body === undefined || init.body === null ? '' : String(init.body);
    global.setTimeout(() => {
        const reply = hooks.request(method, String(resource), body);
        if (!reply.status) { reject(new TypeError('Failed to fetch ' + resource)); return; }
        resolve({
            status: reply.status, ok: reply.status >= 200 && reply.status < 300, url: String(resource),
            text: async () => reply.text,
            json: async () => JSON.parse(reply.text)
        });
    }, 0);
});

// Events: the target's on<type> handler and listeners, then up to the
// document and the window for events that bubble.
class Event {
    constructor(type, init = {}) {
        this.type = String(type);
        this.bubbles = !!init.bubbles;
        this.defaultPrevented = false;
        this.target = null;
        this.currentTarget = null;
        this.stopped = false;
    }
    preventDefault() { this.defaultPrevented = true; }
    stopPropagation() { this.stopped = true; }
}
global.Event = Event;
class EventTarget {
    #listeners = {};
    addEventListener(type, listener) {
        const list = (this.#listeners[type] = this.#listeners[type] || []);
        if (listener && !list.includes(listener)) list.push(listener);
    }
    removeEventListener(type, listener) {
        this.#listeners[type] = (this.#listeners[type] || []).filter((l) => l !== listener);
    }
    // This target's own part of a dispatch: its on<type> handler (set in the
    // page's markup, so before any listener), then its listeners.
    handle(event) {
        event.currentTarget = this;
        const handler = this.handlerFor(event.type);
        if (typeof handler === 'function') run(handler, this, event);
        for (const l of (this.#listeners[event.type] || []).slice())
            run(typeof l === 'function' ? l : (e) => l.handleEvent(e), this, event);
    }
    handlerFor(type) { return this['on' + type]; }
    parentTarget() { return null; }
    dispatchEvent(event) {
        event.target = this;
        for (let t = this; t && !event.stopped; t = event.bubbles ? t.parentTarget() : null) t.handle(event);
        return !event.defaultPrevented;
    }
}
global.EventTarget = EventTarget;
// The window's own events (load, and what bubbles up from the document).
class WindowEvents extends EventTarget {
    handlerFor(type) { return global['on' + type]; }
}
const windowEvents = new WindowEvents();
for (const name of ['addEventListener', 'removeEventListener', 'dispatchEvent'])
    global[name] = windowEvents[name].bind(windowEvents);

// Elements. What the page writes into one is its visible output: each
// write of a value is one line "[#id] value"; a text that grows shows only
// what was added, a line each.
const scriptOnly = hooks.elements.length === 0;
const parsed = [];
function shownLines(label, text) {
    const lines = text.split('\n');
    if (lines.length > 1 && lines[0] === '') lines.shift();  // the line before ended there
    if (lines.length > 1 && lines[lines.length - 1] === '') lines.pop();
    for (const l of lines) hooks.transcript(label, l);
}
const textFields = ['textContent', 'innerText', 'innerHTML'];
class Element extends EventTarget {
    #text = '';
    #value = '';
    #attributes = new Map();
    constructor(tag, attributes = [], text = '') {
        super();
        this.tagName = String(tag).toUpperCase();
        this.nodeName = this.tagName;
        this.nodeType = tag === '#text' ? 3 : 1;
        this.parentNode = null;
        this.children = [];
        this.style = {};
        for (const [n, v] of attributes) this.#attributes.set(n, v);
        this.#text = text;
        const id = this.#attributes.get('id');
        const initial = id !== undefined ? hooks.initialValues[id] : undefined;
        this.#value = initial !== undefined ? initial : (this.#attributes.get('value') || '');
        this.disabled = this.#attributes.has('disabled');
        this.checked = this.#attributes.has('checked');
        this.hidden = this.#attributes.has('hidden');
    }
    get id() { return this.#attributes.get('id') || ''; }
    set id(v) { this.#attributes.set('id', String(v)); }
    get className() { return this.#attributes.get('class') || ''; }
    set className(v) { this.#attributes.set('class', String(v)); }
    get classList() {
        const el = this;
        const names = () => el.className.split(/\s+/).filter((c) => c);
        return {
            contains: (c) => names().includes(c),
            add: (...cs) => { el.className = [...new Set([...names(), ...cs])].join(' '); },
            remove: (...cs) => { el.className = names().filter((c) => !cs.includes(c)).join(' '); },
            toggle: (c) => { const has = names().includes(c); has ? el.classList.remove(c) : el.classList.add(c); return !has; }
        };
    }
    get type() { return this.#attributes.get('type') || (this.tagName === 'INPUT' ? 'text' : ''); }
    get name() { return this.#attributes.get('name') || ''; }
    get href() { return this.#attributes.get('href') || ''; }
    getAttribute(n) { const v = this.#attributes.get(String(n).toLowerCase()); return v === undefined ? null : v; }
    hasAttribute(n) { return this.#attributes.has(String(n).toLowerCase()); }
    setAttribute(n, v) {
        n = String(n).toLowerCase();
        this.#attributes.set(n, String(v));
        if (n === 'disabled' || n === 'checked' || n === 'hidden') this[n] = true;
        if (n === 'value') this.value = v;
    }
    removeAttribute(n) {
        n = String(n).toLowerCase();
        this.#attributes.delete(n);
        if (n === 'disabled' || n === 'checked' || n === 'hidden') this[n] = false;
    }
    handlerFor(type) {
        if (typeof this['on' + type] === 'function') return this['on' + type];
        const code = this.#attributes.get('on' + type);
        return code ? new Function('event', code) : undefined;
    }
    parentTarget() { return this.parentNode || document; }

    // In the document: parsed from the page, or appended to such an element.
    get isConnected() { return parsed.includes(this) || (!!this.parentNode && this.parentNode.isConnected); }
    get label() {
        if (this.nodeType === 3) return this.parentNode ? this.parentNode.label : '#text';
        if (this.id) return '#' + this.id;
        for (let p = this.parentNode; p; p = p.parentNode)
            if (p.id) return '#' + p.id + ' ' + this.tagName.toLowerCase();
        return this.tagName.toLowerCase();
    }
    get textContent() { return this.#text + this.children.map((c) => c.textContent).join(''); }
    set textContent(v) {
        const before = this.textContent;
        this.#text = v === null || v === undefined ? '' : String(v);
        this.children.forEach((c) => { c.parentNode = null; });
        this.children = [];
        if (!this.isConnected) return;
        const now = this.#text;
        if (before && now.startsWith(before)) {
            if (now.length > before.length) shownLines(this.label, now.slice(before.length));
        } else {
            shownLines(this.label, now);
        }
    }
    get value() { return this.#value; }
    set value(v) {
        this.#value = String(v);
        if (this.isConnected) hooks.transcript(this.label, this.#value);
    }
    get firstChild() { return this.children[0] || null; }
    get lastChild() { return this.children[this.children.length - 1] || null; }
    appendChild(child) {
        if (child.parentNode) child.parentNode.removeChild(child);
        child.parentNode = this;
        this.children.push(child);
        if (this.isConnected && child.textContent) shownLines(child.label, child.textContent);
        return child;
    }
    append(...nodes) {
        for (const n of nodes) this.appendChild(n instanceof Element ? n : document.createTextNode(n));
    }
    removeChild(child) {
        this.children = this.children.filter((c) => c !== child);
        child.parentNode = null;
        return child;
    }
    remove() { if (this.parentNode) this.parentNode.removeChild(this); }
    get descendants() { return this.children.flatMap((c) => [c, ...c.descendants]); }
    querySelector(s) { return this.querySelectorAll(s)[0] || null; }
    querySelectorAll(s) { return select(this.descendants, s); }
    getElementsByTagName(t) { return this.querySelectorAll(t); }
    // A person's click, or the page's: nothing on a disabled control.
    click() { if (!this.disabled) this.dispatchEvent(new Event('click', { bubbles: true })); }
    focus() {}
    blur() {}
}
for (const f of textFields.slice(1))
    Object.defineProperty(Element.prototype, f, Object.getOwnPropertyDescriptor(Element.prototype, 'textContent'));
global.Element = Element;
global.HTMLElement = Element;

// Selectors: compound parts (tag, #id, .class, [attr], [attr=value])
// joined by spaces for descendants; a comma separates alternatives.
function matchesPart(el, part) {
    const re = /([#.]?)([\w-]+)|\[([\w-]+)(?:=["']?([^"'\]]*)["']?)?\]|(\*)/g;
    let m, any = false;
    while ((m = re.exec(part))) {
        any = true;
        if (m[5]) continue;
        if (m[3] !== undefined) {
            if (!el.hasAttribute(m[3]) || (m[4] !== undefined && el.getAttribute(m[3]) !== m[4])) return false;
        } else if (m[1] === '#') {
            if (el.id !== m[2]) return false;
        } else if (m[1] === '.') {
            if (!el.classList.contains(m[2])) return false;
        } else if (el.tagName !== m[2].toUpperCase()) {
            return false;
        }
    }
    return any;
}
function matches(el, selector) {
    const parts = selector.trim().split(/\s+/);
    if (!matchesPart(el, parts.pop())) return false;
    let p = el.parentNode;
    for (let i = parts.length - 1; i >= 0; --i) {
        while (p && !matchesPart(p, parts[i])) p = p.parentNode;
        if (!p) return false;
        p = p.parentNode;
    }
    return true;
}
function select(elements, selector) {
    const alternatives = String(selector).split(',');
    return elements.filter((el) => alternatives.some((s) => matches(el, s))).map(asPage);
}
Element.prototype.matches = function (s) { return String(s).split(',').some((a) => matches(this, a)); };

// The plug-in's own element is the plug-in object: the one of its id, or
// the first <embed>/<object> of its type when it has none.
let pluginElement = null;
function ofPluginType(el) {
    return (el.tagName === 'EMBED' || el.tagName === 'OBJECT') &&
           Object.hasOwn(mimeTypes, String(el.getAttribute('type') || '').toLowerCase());
}
function asPage(el) { return el === pluginElement && hooks.plugin !== undefined ? hooks.plugin : el; }

for (const e of hooks.elements) {
    const el = new Element(e.tag, e.attributes, e.text);
    parsed.push(el);
    if (!pluginElement && hooks.plugin !== undefined && (hooks.pluginId ? el.id === hooks.pluginId : ofPluginType(el)))
        pluginElement = el;
}
const made = {};   // a script page's elements, made when first asked for
const allElements = () => parsed.flatMap((el) => [el, ...el.descendants]);

class Document extends EventTarget {
    constructor() {
        super();
        this.readyState = 'loading';
        this.location = global.location;
        this.title = '';
        this.nodeType = 9;
    }
    get body() { return allElements().find((el) => el.tagName === 'BODY') || null; }
    get head() { return allElements().find((el) => el.tagName === 'HEAD') || null; }
    get documentElement() { return allElements().find((el) => el.tagName === 'HTML') || null; }
    parentTarget() { return windowEvents; }
    getElementById(id) {
        id = String(id);
        if (hooks.plugin !== undefined && id === hooks.pluginId) return hooks.plugin;
        const el = allElements().find((e) => e.id === id);
        if (el || !scriptOnly) return el || null;
        if (!made[id]) { made[id] = new Element('div', [['id', id]]); parsed.push(made[id]); }
        return made[id];
    }
    querySelector(s) { return this.querySelectorAll(s)[0] || null; }
    querySelectorAll(s) { return select(allElements(), s); }
    getElementsByTagName(t) { return this.querySelectorAll(t); }
    getElementsByClassName(c) { return this.querySelectorAll('.' + c); }
    createElement(tag) { return new Element(String(tag).toLowerCase()); }
    createTextNode(text) { return new Element('#text', [], String(text)); }
    // What an old page writes into itself: its visible output, a line each.
    write(...parts) { shownLines('document', parts.join('')); }
    writeln(...parts) { shownLines('document', parts.join('')); }
}
global.document = new Document();
if (hooks.pluginGlobal && hooks.plugin !== undefined && !(hooks.pluginGlobal in global))
    global[hooks.pluginGlobal] = hooks.plugin;

function fireLoad(bodyOnload) {
    document.readyState = 'interactive';
    document.dispatchEvent(new Event('DOMContentLoaded', { bubbles: true }));
    document.readyState = 'complete';
    // The body's onload code (or window.onload) first, then the listeners.
    const load = new Event('load');
    load.target = document;
    if (bodyOnload) {
        let handler;
        try { handler = new Function('event', bodyOnload); } catch (e) { hooks.reportError(e); }
        if (handler) run(handler, global, load);
    } else if (typeof global.onload === 'function') {
        run(global.onload, global, load);
    }
    const onload = global.onload;
    global.onload = null;
    windowEvents.handle(load);
    global.onload = onload;
}

// A person clicks the page's element: '' when done, else why not.
function click(id) {
    const el = allElements().find((e) => e.id === id && e !== pluginElement);
    if (!el) return 'the person found no element with id "' + id + '" to click';
    if (el.disabled) return 'the person cannot click #' + id + ': it is disabled';
    el.click();
    return '';
}

// Modules (module_source.h): each namespace is registered before its body
// runs, so an import cycle finds it (partly filled).
const modules = new Map();
function moduleImport(path) {
    if (!modules.has(path)) throw new Error('module ' + path + ' did not load');
    return modules.get(path);
}
function reexport(to, from) {
    for (const k of Object.keys(from))
        if (k !== 'default' && !(k in to)) Object.defineProperty(to, k, { enumerable: true, get: () => from[k] });
}
function evaluateModule(path, body) {
    const namespace = Object.create(null);
    if (path) modules.set(path, namespace);
    // A failure after a top-level await is as uncaught as one before it.
    body(moduleImport, namespace, reexport).catch((error) => hooks.reportError(error));
}

return { fireLoad, fireTimer, click, evaluateModule };
}))JS";

}  // namespace webatm::host
