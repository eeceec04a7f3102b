// The client of webatm-cardsim's control socket, for tests and for the
// headless user-interface back end: pull the card, put it (or another one)
// back, read what it received.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cardsim/bytes.h"

namespace cardsim {

class ControlClient {
public:
    explicit ControlClient(std::string socketPath) : socketPath_(std::move(socketPath)) {}

    // Sends one command line and gives the reply line (without the newline),
    // or nothing when the program cannot be reached; error then says why.
    std::optional<std::string> request(std::string_view command) const;

    // The commands; each is true when the program answered "ok".
    bool pull() const;
    bool insert() const;
    bool insert(const std::string& profilePath) const;
    bool quit() const;
    // The card is pulled when the exchanges-th next command APDU arrives,
    // instead of answering it; 0 cancels.
    bool pullAfter(unsigned exchanges) const;
    // The card's link drops when the exchanges-th next command APDU arrives,
    // after answerBytes (0 or 1) bytes of its answer.
    bool dropAfter(unsigned exchanges, unsigned answerBytes) const;

    // Whether the card is in the reader; nothing when the program cannot be reached.
    std::optional<bool> present() const;

    // The data of every TAC command the card in the reader received, oldest
    // first; nothing when the program cannot be reached.
    std::optional<std::vector<Bytes>> messages() const;

    // CLA INS P1 P2 of every command APDU the card in the reader received,
    // oldest first; nothing when the program cannot be reached.
    std::optional<std::vector<Bytes>> commandHeaders() const;

    // Waits until the program answers, at most timeout.
    bool waitUntilReachable(std::chrono::milliseconds timeout) const;

    // Why the last request failed.
    const std::string& lastError() const { return lastError_; }

private:
    bool ok(std::string_view command) const;
    std::optional<std::vector<Bytes>> hexList(std::string_view command) const;

    std::string socketPath_;
    mutable std::string lastError_;
};

}  // namespace cardsim
