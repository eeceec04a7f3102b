// What the tests of the host's real windows ask the X server, through the
// command-line tools (xdotool, xprop), on the display run_under_xvfb.sh
// started, and how they wait for it.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>

namespace webatm::native::test {

// What the command printed, without its last line breaks. An X client
// started while openbox starts may wait for ever for the server's greeting
// (seen about once in four runs): each command gets five seconds, and the
// callers' polling tries again.
inline std::string commandOutput(const std::string& command) {
    std::string output;
    if (FILE* pipe = popen(("timeout 5 " + command).c_str(), "r")) {
        char chunk[512];
        while (std::fgets(chunk, sizeof chunk, pipe)) output += chunk;
        pclose(pipe);
    }
    while (!output.empty() && output.back() == '\n') output.pop_back();
    return output;
}

// The ids of the visible windows of the process (of that title), one a line.
inline std::string visibleWindowsOf(pid_t pid, const std::string& title = "") {
    std::string name = title.empty() ? "" : " --name '^" + title + "$'";
    return commandOutput("xdotool search --all --onlyvisible --pid " + std::to_string(pid) + name + " 2>/dev/null");
}

// The first visible window of the process (of that title), or "" when none
// shows in time.
inline std::string waitForWindowOf(pid_t pid, const std::string& title = "") {
    for (int i = 0; i < 150; ++i) {
        std::string id = visibleWindowsOf(pid, title);
        if (!id.empty()) return id.substr(0, id.find('\n'));
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return "";
}

// Whether the condition came to hold within the time, looked at every 50 ms.
template <typename Condition>
bool cameToHold(Condition condition, std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        if (condition()) return true;
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
}

}  // namespace webatm::native::test
