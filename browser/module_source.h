// An ES module's text made into a script the engine can run: an async
// function (__import, __exports, __reexport) whose body is the module with its
// top-level import and export statements rewritten, line numbers kept.
// JavaScriptCore's C interface has no module loader, so the stand-in links
// modules itself: imports by relative path, evaluated once each, before
// the module that imports them. The statements understood:
//   import X from 'p';  import {a, b as c} from 'p';  import * as ns from 'p';
//   import X, {a} from 'p';  import 'p';
//   export function|async function|class|const|let|var NAME ...
//   export default ...;  export {a, b as c};  export {a} from 'p';
//   export * from 'p';  import.meta.url
// Bindings are copied at import time (not live), and dynamic import() is
// not offered. Top-level await holds the module that awaits (its later
// statements wait); a module importing it does not wait for it.
#ifndef WEBATM_HOST_MODULE_SOURCE_H
#define WEBATM_HOST_MODULE_SOURCE_H

#include <string>
#include <string_view>
#include <vector>

namespace webatm::host {

struct ModuleSource {
    std::string script;                // the function expression
    std::vector<std::string> imports;  // resolved paths, in order of appearance
    std::string error;                 // a specifier that cannot be resolved, else ""
};

// folder: where relative specifiers start; path: the module's own file
// ("" for a module inline in a page).
ModuleSource moduleScript(std::string_view text, const std::string& folder, const std::string& path);

}  // namespace webatm::host

#endif
