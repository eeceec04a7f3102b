// webatm-host started as a browser starts it, for tests and benchmarks:
// its standard input and output are pipes of ours, and messages go both
// ways in the native messaging framing.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

namespace webatm::native::test {

using nlohmann::json;
using namespace std::chrono_literals;

class HostProcess {
public:
    // Starts the program with our environment plus (or but for) the given
    // variables; an empty value removes the variable.
    static std::unique_ptr<HostProcess> start(const std::string& program,
                                              const std::map<std::string, std::string>& environment,
                                              std::string* error);
    // Closes the input and waits for the end (kills after ten seconds).
    ~HostProcess();
    HostProcess(const HostProcess&) = delete;
    HostProcess& operator=(const HostProcess&) = delete;

    // Writes bytes as they are, or one message with its length prefix.
    bool sendBytes(std::string_view bytes);
    bool send(const json& message);
    // The next answer; nothing when none came in time or the output ended.
    std::optional<json> receive(std::chrono::milliseconds timeout = 10s);
    // The raw next answer body.
    std::optional<std::string> receiveBody(std::chrono::milliseconds timeout = 10s);
    // send, then receive.
    std::optional<json> request(const json& message, std::chrono::milliseconds timeout = 10s);

    void closeInput();
    // The exit status once the process has ended (-signal when killed), or
    // nothing when it still runs after the timeout.
    std::optional<int> waitForExit(std::chrono::milliseconds timeout);
    pid_t pid() const { return pid_; }

private:
    HostProcess() = default;
    bool fill(std::size_t bytes, std::chrono::steady_clock::time_point deadline);

    pid_t pid_ = -1;
    int input_ = -1;   // the host's standard input, our end
    int output_ = -1;  // the host's standard output, our end
    std::string buffered_;
    std::optional<int> exitStatus_;
};

}  // namespace webatm::native::test
