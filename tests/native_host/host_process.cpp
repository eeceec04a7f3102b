/*
 * Runs a program as a child process and exchanges length-prefixed JSON messages with it over its
 * standard input and output. start() spawns the child on two pipes; send() writes a framed message
 * into one, and receive() takes one body from the other through fill(), which gathers bytes in
 * buffered_. request() is a send followed by a receive, so it returns the next message in order,
 * whatever its id. Destruction closes the child's input first and kills it only if it does not
 * exit in time.
 */
#include "tests/native_host/host_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <thread>
#include <vector>

#include "tests/native_host/framing.h"

extern char** environ;

namespace webatm::native::test {
namespace {

// An empty value removes a variable: {"WEBATM_TOOLKIT", ""} drops the inherited entry and adds
// none. Changed names are skipped while copying, so the child never gets both values.
std::vector<std::string> environmentWith(const std::map<std::string, std::string>& changes) {
    std::vector<std::string> result;
    for (char** entry = environ; *entry; ++entry) {
        std::string_view text(*entry);
        std::string name(text.substr(0, text.find('=')));
        if (!changes.contains(name)) result.emplace_back(text);
    }
    for (const auto& [name, value] : changes) {
        if (!value.empty()) result.push_back(name + "=" + value);
    }
    return result;
}

}  // namespace

std::unique_ptr<HostProcess> HostProcess::start(const std::string& program,
                                                const std::map<std::string, std::string>& environment,
                                                std::string* error) {
    int toHost[2];
    int fromHost[2];
    // Close-on-exec keeps the parent's ends out of the child, which would otherwise hold a write
    // end of its own input and never see end of file. The dup2 copies lose the flag and stay open.
    if (::pipe2(toHost, O_CLOEXEC) != 0 || ::pipe2(fromHost, O_CLOEXEC) != 0) {
        *error = std::string("pipe: ") + std::strerror(errno);
        return nullptr;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, toHost[0], STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, fromHost[1], STDOUT_FILENO);

    std::vector<std::string> variables = environmentWith(environment);
    std::vector<char*> envp;
    // These pointers lead into the strings of variables, which must stay unchanged until the spawn
    // returns.
    for (std::string& variable : variables) envp.push_back(variable.data());
    envp.push_back(nullptr);
    std::string programCopy = program;
    char* argv[] = {programCopy.data(), nullptr};

    auto host = std::unique_ptr<HostProcess>(new HostProcess);
    int status = posix_spawn(&host->pid_, program.c_str(), &actions, nullptr, argv, envp.data());
    posix_spawn_file_actions_destroy(&actions);
    ::close(toHost[0]);
    ::close(fromHost[1]);
    // Stored before the status check, so that on a failed spawn the destructor closes both.
    host->input_ = toHost[1];
    host->output_ = fromHost[0];
    if (status != 0) {
        *error = "posix_spawn " + program + ": " + std::strerror(status);
        host->pid_ = -1;
        return nullptr;
    }
    return host;
}

HostProcess::~HostProcess() {
    closeInput();
    if (pid_ > 0 && !waitForExit(10s)) {
        ::kill(pid_, SIGKILL);
        // Reaps the killed child, which would otherwise remain a zombie.
        waitForExit(5s);
    }
    if (output_ >= 0) ::close(output_);
}

bool HostProcess::sendBytes(std::string_view bytes) {
    std::size_t written = 0;
    while (input_ >= 0 && written < bytes.size()) {
        ssize_t n = ::write(input_, bytes.data() + written, bytes.size() - written);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        written += static_cast<std::size_t>(n);
    }
    return input_ >= 0;
}

bool HostProcess::send(const json& message) { return sendBytes(frame(message.dump())); }

// Waits until buffered_ holds this many bytes in total, not this many more. A read may run into
// the next message; the surplus stays for the next call.
bool HostProcess::fill(std::size_t bytes, std::chrono::steady_clock::time_point deadline) {
    while (buffered_.size() < bytes) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() < 0) return false;
        pollfd ready{output_, POLLIN, 0};
        int n = ::poll(&ready, 1, static_cast<int>(left.count()));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        char chunk[65536];
        ssize_t got = ::read(output_, chunk, sizeof(chunk));
        if (got <= 0) return false;
        buffered_.append(chunk, static_cast<std::size_t>(got));
    }
    return true;
}

std::optional<std::string> HostProcess::receiveBody(std::chrono::milliseconds timeout) {
    auto deadline = std::chrono::steady_clock::now() + timeout;
    uint32_t length = 0;
    if (!fill(sizeof(length), deadline)) return std::nullopt;
    std::memcpy(&length, buffered_.data(), sizeof(length));
    // The prefix is not consumed until the body is complete, so a call that timed out can be
    // repeated. For a 5-byte body this waits for 9 bytes, then removes all 9.
    if (!fill(sizeof(length) + length, deadline)) return std::nullopt;
    std::string body = buffered_.substr(sizeof(length), length);
    buffered_.erase(0, sizeof(length) + length);
    return body;
}

std::optional<json> HostProcess::receive(std::chrono::milliseconds timeout) {
    std::optional<std::string> body = receiveBody(timeout);
    if (!body) return std::nullopt;
    json answer = json::parse(*body, nullptr, false);
    if (answer.is_discarded()) return std::nullopt;
    return answer;
}

std::optional<json> HostProcess::request(const json& message, std::chrono::milliseconds timeout) {
    if (!send(message)) return std::nullopt;
    return receive(timeout);
}

void HostProcess::closeInput() {
    if (input_ >= 0) ::close(input_);
    input_ = -1;
}

std::optional<int> HostProcess::waitForExit(std::chrono::milliseconds timeout) {
    // A child can be reaped only once, so later calls return the kept status.
    if (exitStatus_ || pid_ <= 0) return exitStatus_;
    auto deadline = std::chrono::steady_clock::now() + timeout;
    while (true) {
        int status = 0;
        pid_t done = ::waitpid(pid_, &status, WNOHANG);
        if (done == pid_) {
            // Exit code 3 gives 3; death by SIGKILL gives -9.
            exitStatus_ = WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status);
            return exitStatus_;
        }
        if (std::chrono::steady_clock::now() > deadline) return std::nullopt;
        std::this_thread::sleep_for(5ms);
    }
}

}  // namespace webatm::native::test
