// The pcscd of the real-pcscd test harness, stopped and started again by a
// test: by the pid the harness wrote, and again in the harness's own way
// (its configuration, its log, its pid file, so that the harness's stop
// ends the new one too). The emulated cards reconnect to the new pcscd by
// themselves.
#pragma once

#include <string>

namespace webatm::testing {

class PcscdService {
public:
    explicit PcscdService(std::string harnessDir) : dir_(std::move(harnessDir)) {}
    // SIGTERM to the harness's pcscd; true once it has ended.
    bool stop(std::string* error);
    // Starts pcscd again; true once it lists the card reader with its card.
    bool start(std::string* error);
    bool running() const;

private:
    int pid() const;
    std::string dir_;
};

}  // namespace webatm::testing
