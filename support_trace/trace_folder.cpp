/*
 * Finds the trace folder, lists and expires the traces in it, and keeps the wish for the next
 * session as an empty file whose existence alone counts. The folder need not exist beforehand:
 * setting a wish makes it, and without it the list is empty and no wish is found.
 */
#include "support_trace/trace_folder.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>

namespace webatm::support {
namespace {

namespace fs = std::filesystem;

constexpr const char* kWishFile = "next-session";

// The wish file does not match, so neither the list nor the expiry touches it.
bool isTraceName(const std::string& name) {
    return name.rfind("trace-", 0) == 0 && name.size() > 4 && name.substr(name.size() - 4) == ".log";
}

}  // namespace

std::optional<std::string> traceFolder() {
    const char* state = std::getenv("XDG_STATE_HOME");
    // An empty or relative value counts as unset, and HOME is tried next.
    if (state && *state == '/') return std::string(state) + "/webatm/traces";
    const char* home = std::getenv("HOME");
    if (home && *home == '/') return std::string(home) + "/.local/state/webatm/traces";
    return std::nullopt;
}

bool prepareTraceFolder(const std::string& folder) {
    std::error_code error;
    fs::create_directories(folder, error);
    if (error) return false;
    // create_directories accepts a folder that is already there and leaves its mode alone, so the
    // mode is set each time.
    return ::chmod(folder.c_str(), 0700) == 0;
}

void removeOldTraces(const std::string& folder) {
    const auto limit = fs::file_time_type::clock::now() - kTraceLifetime;
    for (const std::string& file : traceFiles(folder)) {
        std::error_code error;
        const auto written = fs::last_write_time(file, error);
        // A trace last written 25 hours ago goes, one of 23 hours stays; one whose time cannot be
        // read stays too.
        if (!error && written < limit) fs::remove(file, error);
    }
}

std::vector<std::string> traceFiles(const std::string& folder) {
    std::vector<std::string> files;
    std::error_code error;
    for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
        if (it->is_regular_file(error) && isTraceName(it->path().filename().string())) {
            files.push_back(it->path().string());
        }
    }
    // The names begin with the local start time, so sorting by name sorts by that time.
    std::sort(files.begin(), files.end());
    return files;
}

bool setNextSessionWish(const std::string& folder, bool on) {
    const std::string wish = folder + "/" + kWishFile;
    if (!on) {
        std::error_code error;
        // Removing a file that is not there is no error, so clearing an absent wish succeeds.
        fs::remove(wish, error);
        return !error;
    }
    if (!prepareTraceFolder(folder)) return false;
    // Without O_EXCL, setting a wish that is already set succeeds too.
    const int fd = ::open(wish.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) return false;
    ::close(fd);
    return true;
}

bool nextSessionWished(const std::string& folder) {
    std::error_code error;
    return fs::exists(folder + "/" + kWishFile, error);
}

bool takeNextSessionWish(const std::string& folder) {
    // Only one host takes it: the one whose removal succeeds.
    return ::unlink((folder + "/" + kWishFile).c_str()) == 0;
}

}  // namespace webatm::support
