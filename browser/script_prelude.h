// The page environment a script finds, written in JavaScript over a few
// native hooks: window (the global object) with location, navigator, alert,
// console, timers, XMLHttpRequest and fetch, the small document (elements,
// selectors, events, clicks), the load sequence and the module registry.
#ifndef WEBATM_HOST_SCRIPT_PRELUDE_H
#define WEBATM_HOST_SCRIPT_PRELUDE_H

namespace webatm::host {

// A function expression; called with (global, hooks) it sets the page up and
// returns {fireLoad, fireTimer, click, evaluateModule}. The hooks: print(text),
// printError(text), transcript(id, text), reportError(error),
// request(method, url, body) → {status, text}, setTimer(delay) → id,
// clearTimer(id), href, mimeDescription, pluginFile, pluginId, plugin, pluginGlobal,
// initialValues ({id: value}), elements ([{tag, attributes, text}]).
extern const char* const kScriptPrelude;

}  // namespace webatm::host

#endif
