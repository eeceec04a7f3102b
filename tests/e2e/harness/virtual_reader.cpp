/*
 * Moves a card in two steps: a command goes to the card program's control socket, then pcscd is
 * polled until its own view agrees. The command functions make a control client per call and hand
 * its result to afterCommand, which turns a refused command or a wait that ran out into false and
 * a text. The wait opens and releases its own PC/SC context; cardPresence instead takes one look
 * in the caller's.
 */
#include "tests/e2e/harness/virtual_reader.h"

#include <thread>

#include "cardsim/control_client.h"
#include "e2e/harness_config.h"

namespace webatm::e2e {

namespace {

bool setError(std::string* error, const std::string& text) {
    if (error) *error = text;
    return false;
}

// The client comes by reference, so lastError() is read after the command has run, and only when
// it failed.
bool afterCommand(bool done, const cardsim::ControlClient& client, const VirtualReader& reader,
                  bool present, std::string* error) {
    if (!done) return setError(error, reader.controlSocket + ": " + client.lastError());
    if (!waitForCard(reader.name, present)) {
        return setError(error, "pcscd did not see \"" + reader.name + "\" " +
                                   (present ? "with a card" : "empty"));
    }
    return true;
}

}  // namespace

CardPresence cardPresence(SCARDCONTEXT context, const std::string& readerName) {
    SCARD_READERSTATE state{};
    state.szReader = readerName.c_str();
    // UNAWARE with a time-out of 0 makes the call report the present state at once instead of
    // waiting for a change.
    state.dwCurrentState = SCARD_STATE_UNAWARE;
    if (SCardGetStatusChange(context, 0, &state, 1) != SCARD_S_SUCCESS) return CardPresence::kUnknown;
    // A bit test, since dwEventState carries other flags, such as CHANGED, beside this one.
    if (state.dwEventState & SCARD_STATE_PRESENT) return CardPresence::kPresent;
    if (state.dwEventState & SCARD_STATE_EMPTY) return CardPresence::kEmpty;
    return CardPresence::kUnknown;
}

const VirtualReader& cardReader() {
    static const VirtualReader reader{config::kCardReader, config::kCardControlSocket};
    return reader;
}

const VirtualReader& spareReader() {
    static const VirtualReader reader{config::kSpareReader, config::kSpareControlSocket};
    return reader;
}

std::string profilePath(std::string_view fileName) {
    return std::string(config::kProfileDir) + "/" + std::string(fileName);
}

bool waitForCard(const std::string& readerName, bool present, std::chrono::milliseconds timeout) {
    SCARDCONTEXT context;
    if (SCardEstablishContext(SCARD_SCOPE_SYSTEM, nullptr, nullptr, &context) != SCARD_S_SUCCESS) {
        return false;
    }
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    const CardPresence wanted = present ? CardPresence::kPresent : CardPresence::kEmpty;
    bool seen = false;
    // The look comes before the clock, so even a zero timeout gets one; kUnknown matches neither
    // goal and is polled again.
    while (!(seen = cardPresence(context, readerName) == wanted) &&
           std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    SCardReleaseContext(context);
    return seen;
}

bool pullCard(const VirtualReader& reader, std::string* error) {
    const cardsim::ControlClient client(reader.controlSocket);
    return afterCommand(client.pull(), client, reader, false, error);
}

bool insertCard(const VirtualReader& reader, std::string* error) {
    const cardsim::ControlClient client(reader.controlSocket);
    return afterCommand(client.insert(), client, reader, true, error);
}

bool insertCard(const VirtualReader& reader, const std::string& profile, std::string* error) {
    const cardsim::ControlClient client(reader.controlSocket);
    return afterCommand(client.insert(profile), client, reader, true, error);
}

bool putFreshCard(const VirtualReader& reader, const std::string& profile, std::string* error) {
    // The pull comes first so that pcscd has shown the reader empty; otherwise the old card could
    // satisfy the wait for the new one.
    return pullCard(reader, error) && insertCard(reader, profile, error);
}

}  // namespace webatm::e2e
