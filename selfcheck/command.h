// The command-line face of the self-check and of the support trace:
//   webatm-host --check [--manifest-dir BROWSER=FOLDER[:FOLDER...]]...
//   webatm-host --trace-next-session
// (the browsers never pass these: they pass an extension's origin or a
// manifest's path).
#pragma once

#include <optional>

namespace webatm::selfcheck {

// The exit status when the arguments ask for one of these, else nothing
// (the process is the browser's native host).
std::optional<int> runCommandLine(int argc, char** argv);

}  // namespace webatm::selfcheck
