// The host's log: off unless WEBATM_HOST_LOG names a file. It records what
// happened (request types, names, results, error codes), never a value: no
// PIN, PIN block or key can reach it.
#pragma once

#include <cstdio>
#include <memory>
#include <string_view>

namespace webatm::native {

class HostLog {
public:
    // Off.
    HostLog() = default;
    // Appends to the file WEBATM_HOST_LOG names; off when it is unset, empty
    // or cannot be opened.
    static HostLog fromEnvironment();

    bool enabled() const { return file_ != nullptr; }
    // One line, with the time since the host started.
    void line(std::string_view text);

private:
    struct Closer {
        void operator()(std::FILE* file) const { std::fclose(file); }
    };
    std::unique_ptr<std::FILE, Closer> file_;
};

}  // namespace webatm::native
