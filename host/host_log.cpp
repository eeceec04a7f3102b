/*
 * Writes timestamped lines to the file an environment variable names, and drops them while no file
 * is open.
 */
#include "host/host_log.h"

#include <unistd.h>

#include <chrono>
#include <cstdlib>

namespace webatm::native {
namespace {

const auto kStart = std::chrono::steady_clock::now();

}  // namespace

HostLog HostLog::fromEnvironment() {
    HostLog log;
    const char* path = std::getenv("WEBATM_HOST_LOG");
    // The e in the mode closes the descriptor on exec, so a child program doesn't inherit it.
    if (path && *path) log.file_.reset(std::fopen(path, "ae"));
    return log;
}

void HostLog::line(std::string_view text) {
    if (!file_) return;
    auto elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - kStart);
    std::fprintf(file_.get(), "%10.6f webatm-host[%ld] %.*s\n", elapsed.count(),
                 static_cast<long>(::getpid()), static_cast<int>(text.size()), text.data());
    // Flushed per line, so a later crash loses none.
    std::fflush(file_.get());
}

}  // namespace webatm::native
