// Where the support trace is kept: one folder per user,
//   $XDG_STATE_HOME/webatm/traces   (default ~/.local/state/webatm/traces)
// mode 0700, each trace a file of its own, mode 0600. A trace is deleted a
// day after it was last written (at the start of every host and check).
// The wish "trace the next session" is a file in that folder, taken by the
// next page's host.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <vector>

namespace webatm::support {

inline constexpr std::chrono::hours kTraceLifetime{24};

// Nothing when neither XDG_STATE_HOME nor HOME is set.
std::optional<std::string> traceFolder();

// Makes the folder (and its parents) and gives it mode 0700.
bool prepareTraceFolder(const std::string& folder);

// Deletes the traces not written for a day.
void removeOldTraces(const std::string& folder);

std::vector<std::string> traceFiles(const std::string& folder);

// The wish for the next session: set or cleared, asked, and taken (cleared
// by the one session that takes it).
bool setNextSessionWish(const std::string& folder, bool on);
bool nextSessionWished(const std::string& folder);
bool takeNextSessionWish(const std::string& folder);

}  // namespace webatm::support
