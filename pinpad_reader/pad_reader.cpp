// One emulated PIN-pad reader (see pad_reader.h).
#include "pinpad_reader/pad_reader.h"

#include <fcntl.h>
#include <poll.h>
#include <reader.h>
#include <unistd.h>

#include <charconv>
#include <vector>

#include "cardsim/control_server.h"
#include "pinpad_reader/key_commands.h"
#include "pinpad_reader/pin_entry.h"

namespace pinpad {

// Splits at the first colon, so the path may contain others: "4000:/tmp/keys" gives port 4000 and
// "/tmp/keys". An empty path is refused.
std::optional<ReaderPlaces> parseDeviceName(std::string_view deviceName) {
    const std::size_t colon = deviceName.find(':');
    if (colon == std::string_view::npos || colon + 1 == deviceName.size()) return std::nullopt;
    unsigned port = 0;
    const auto [end, problem] = std::from_chars(deviceName.data(), deviceName.data() + colon, port);
    // The end check rejects text such as "40a0", where parsing stops early. The port is parsed as
    // unsigned so that 70000 is seen as out of range instead of being cut to 16 bits.
    if (problem != std::errc() || end != deviceName.data() + colon || port == 0 || port > 0xFFFF) return std::nullopt;
    return ReaderPlaces{static_cast<std::uint16_t>(port), std::string(deviceName.substr(colon + 1))};
}

// The order matters: the byte wakes the key thread from its endless poll, the join waits for it,
// and only then are the pipe ends it polls closed. After a failed open the pipe or the thread may
// not exist, hence the checks.
PadReader::~PadReader() {
    if (stopPipe_[1] >= 0) {
        const char stop = 0;
        [[maybe_unused]] const ssize_t written = ::write(stopPipe_[1], &stop, 1);
    }
    if (keyThread_.joinable()) keyThread_.join();
    for (int fd : stopPipe_) {
        if (fd >= 0) ::close(fd);
    }
}

bool PadReader::open(std::string* error) {
    if (!port_.listen(places_.port, error)) return false;
    if (::pipe2(stopPipe_, O_CLOEXEC) != 0) {
        *error = "pipe";
        return false;
    }
    auto server = std::make_shared<cardsim::ControlServer>();
    if (!server->listen(places_.keySocket, error)) return false;
    // Started last, when nothing can fail any more. The lambda shares ownership of the server,
    // which thus lives as long as the thread needs it.
    keyThread_ = std::thread([this, server] {
        for (;;) {
            // The poll list is rebuilt each round with the stop pipe first, so index 0 always
            // means stop.
            std::vector<pollfd> fds{{stopPipe_[0], POLLIN, 0}};
            server->addPollFds(fds);
            if (::poll(fds.data(), fds.size(), -1) < 0 && errno != EINTR) return;
            if (fds[0].revents) return;
            server->service(fds, [this](std::string_view line) { return runKeyCommand(keys_, line); });
        }
    });
    return true;
}

bool PadReader::cardPresent() {
    std::lock_guard lock(slotMutex_);
    return port_.cardPresent();
}

std::optional<cardsim::Bytes> PadReader::powerUp(bool reset) {
    std::lock_guard lock(slotMutex_);
    std::optional<cardsim::Bytes> atr = port_.powerUp(reset);
    // A failed power-up empties the stored ATR, so that of an earlier card is not reported.
    atr_ = atr.value_or(cardsim::Bytes{});
    return atr;
}

void PadReader::powerDown() {
    std::lock_guard lock(slotMutex_);
    port_.powerDown();
    atr_.clear();
}

std::optional<cardsim::Bytes> PadReader::transmit(const cardsim::Bytes& command) {
    std::lock_guard lock(slotMutex_);
    return port_.exchange(command);
}

// The feature list needs neither card nor lock. For the two PIN functions, verifyPin and modifyPin
// do the work and reach keys and card only through the two callbacks.
PadReader::ControlEnd PadReader::control(std::uint32_t code, std::span<const std::uint8_t> input,
                                         cardsim::Bytes& answer) {
    if (code == CM_IOCTL_GET_FEATURE_REQUEST) {
        answer = featureList();
        return ControlEnd::Answered;
    }
    if (code != verifyControlCode() && code != modifyControlCode()) return ControlEnd::Unsupported;
    const AwaitEntry await = [this](Prompt prompt, std::chrono::seconds limit) { return keys_.await(prompt, limit); };
    // Calls port_ directly: transmit would lock slotMutex_ a second time, which deadlocks on a
    // std::mutex.
    const Transmit send = [this](const cardsim::Bytes& command) { return port_.exchange(command); };
    // Presence, power and transmit calls wait here too while a person types. The key thread does
    // not need this mutex, so keys still arrive.
    std::lock_guard lock(slotMutex_);  // the card is the pad's until the entry ends
    std::string error;
    std::optional<cardsim::Bytes> answered = code == verifyControlCode() ? verifyPin(input, await, send, &error)
                                                                         : modifyPin(input, await, send, &error);
    if (!answered) return ControlEnd::CardUnreachable;
    answer = std::move(*answered);
    return ControlEnd::Answered;
}

}  // namespace pinpad
