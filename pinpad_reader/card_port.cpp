// The emulated reader's slot (see card_port.h).
#include "pinpad_reader/card_port.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <vector>

namespace pinpad {

namespace {

// The emulated card answers at once; a card that takes longer is gone.
constexpr int kAnswerLimitMs = 5000;

}  // namespace

CardPort::~CardPort() {
    if (listenFd_ >= 0) ::close(listenFd_);
}

bool CardPort::listen(std::uint16_t port, std::string* error) {
    // The listener is non-blocking so that the accept in cardPresent returns at once when no card
    // is waiting to connect.
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) {
        *error = std::string("socket: ") + std::strerror(errno);
        return false;
    }
    const int one = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);  // the card is on this machine only
    // The reason text is built before the close, which could overwrite errno. listenFd_ is set
    // only after both calls succeed, so a failed listen leaves it at -1.
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 || ::listen(fd, 1) != 0) {
        *error = "port " + std::to_string(port) + ": " + std::strerror(errno);
        ::close(fd);
        return false;
    }
    listenFd_ = fd;
    return true;
}

bool CardPort::cardPresent() {
    if (!link_.connected()) {
        const int fd = ::accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) return false;
        link_.adopt(fd);
        return true;
    }
    // The card sends nothing unasked: anything readable is its leaving.
    pollfd watch{link_.fd(), POLLIN, 0};
    // With a zero time-out this only looks. A failed receive means the card left, and messages
    // that did arrive unasked are dropped so that they can't pass for a later answer.
    if (::poll(&watch, 1, 0) > 0) {
        std::vector<cardsim::Bytes> unasked;
        if (!link_.receive(unasked)) return false;
    }
    return link_.connected();
}

std::optional<cardsim::Bytes> CardPort::powerUp(bool reset) {
    if (!cardPresent()) return std::nullopt;
    // Two messages go out but one reply is awaited: the power message gets none, the ATR request
    // does.
    if (!link_.send({reset ? cardsim::kVpcdReset : cardsim::kVpcdPowerOn}) || !link_.send({cardsim::kVpcdGetAtr})) return std::nullopt;
    return awaitMessage();
}

void CardPort::powerDown() {
    if (link_.connected()) link_.send({cardsim::kVpcdPowerOff});
}

std::optional<cardsim::Bytes> CardPort::exchange(const cardsim::Bytes& command) {
    // No new card is accepted here; one that connects later must first be taken in by cardPresent
    // or powerUp.
    if (!link_.connected() || !link_.send(command)) return std::nullopt;
    return awaitMessage();
}

std::optional<cardsim::Bytes> CardPort::awaitMessage() {
    std::vector<cardsim::Bytes> messages;
    // A receive may bring no complete message yet, so the wait repeats, each time with the full
    // limit.
    while (messages.empty()) {
        pollfd watch{link_.fd(), POLLIN, 0};
        // Time-out and poll error both close the link, so a late answer can't be taken for the
        // reply to the next command.
        if (::poll(&watch, 1, kAnswerLimitMs) <= 0 || !link_.receive(messages)) {
            link_.close();
            return std::nullopt;
        }
    }
    return messages.front();
}

}  // namespace pinpad
