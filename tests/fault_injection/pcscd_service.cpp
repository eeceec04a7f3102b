/*
 * Stops and restarts the pcscd process, with the pid file in the harness directory as the only
 * link to it. Each query reads that file afresh, so a pid written by start is what running and
 * stop act on next. Both stop and start poll with a time limit, because a signal sent or a process
 * forked does not yet mean the service has ended or is ready.
 */
#include "tests/fault_injection/pcscd_service.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <thread>

#include "tests/e2e/harness/virtual_reader.h"

namespace webatm::testing {

namespace {

// Checks every 50 ms. The last check after the deadline catches a condition that became true
// during the final sleep. A slow condition can overrun the limit, since the clock is read only
// between checks.
bool waitUntil(auto condition, std::chrono::milliseconds limit) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < end) {
        if (condition()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return condition();
}

}  // namespace

int PcscdService::pid() const {
    // Stays 0 when the file is missing or holds no number, which callers take as no service.
    int value = 0;
    std::ifstream(dir_ + "/pcscd.pid") >> value;
    return value;
}

bool PcscdService::running() const {
    const int id = pid();
    // Signal 0 delivers nothing and only tests that the process can be signalled. The id > 0 guard
    // matters because kill treats 0 and negative ids as process groups.
    return id > 0 && ::kill(id, 0) == 0;
}

bool PcscdService::stop(std::string* error) {
    const int id = pid();
    if (id <= 0 || ::kill(id, SIGTERM) != 0) {
        *error = "no pcscd of the harness is running (pid file " + dir_ + "/pcscd.pid)";
        return false;
    }
    if (!waitUntil([this] { return !running(); }, std::chrono::seconds(10))) {
        *error = "pcscd did not end within 10 s";
        return false;
    }
    return true;
}

bool PcscdService::start(std::string* error) {
    const std::string log = dir_ + "/pcscd.log";
    const std::string conf = dir_ + "/conf";
    const pid_t child = ::fork();
    if (child < 0) {
        *error = "fork failed";
        return false;
    }
    if (child == 0) {
        // Its own session and no descriptor of the test, so that it outlives
        // the test and holds none of ctest's pipes.
        ::setsid();
        const int in = ::open("/dev/null", O_RDONLY);
        const int out = ::open(log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
        ::dup2(in, 0);
        ::dup2(out, 1);
        ::dup2(out, 2);
        // Also closes in and out themselves, already copied to 0, 1 and 2.
        for (int fd = 3; fd < 1024; ++fd) ::close(fd);
        ::execlp("pcscd", "pcscd", "--foreground", "--config", conf.c_str(), static_cast<char*>(nullptr));
        ::_exit(127);
    }
    // With --foreground pcscd does not fork away, so the child's pid is the service's own.
    std::ofstream(dir_ + "/pcscd.pid") << child << "\n";
    // Until the new pcscd answers, each wait fails at once.
    const bool cardSeen = waitUntil(
        [] { return e2e::waitForCard(e2e::cardReader().name, true, std::chrono::seconds(1)); },
        std::chrono::seconds(30));
    // The new process is left running here, and the pid file names it.
    if (!cardSeen) {
        *error = "pcscd started again (pid " + std::to_string(child) + ") but shows no card in " +
                 e2e::cardReader().name + "; see " + log;
        return false;
    }
    return true;
}

}  // namespace webatm::testing
