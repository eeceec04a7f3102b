// The page environment a script finds, written in JavaScript over a few
// native hooks: window (the global object) with location, alert, console,
// document.getElementById, event listeners, setTimeout, XMLHttpRequest
// and the load sequence.
#ifndef WEBATM_HOST_SCRIPT_PRELUDE_H
#define WEBATM_HOST_SCRIPT_PRELUDE_H

namespace webatm::host {

// A function expression; called with (global, hooks) it sets the page up and
// returns the function that fires the load sequence. The hooks: print(text),
// printError(text), transcript(id, text), reportError(error),
// request(method, url, body) → {status, text}, href,
// pluginId, plugin, pluginGlobal, initialValues ({id: value}).
extern const char* const kScriptPrelude;

}  // namespace webatm::host

#endif
