// The vpcd driver's side of the card's connection, for tests of the card
// program without pcscd.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <string>

#include <gtest/gtest.h>

#include "cardsim/bytes.h"

namespace cardsim::test {

// The driver's side: a TCP listener on a free port of 127.0.0.1 that takes
// the card's connection.
class FakeDriver {
public:
    explicit FakeDriver(std::uint16_t port = 0) {
        listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
        const int one = 1;
        ::setsockopt(listener_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
        sockaddr_in address{};
        address.sin_port = htons(port);
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address);
        ::listen(listener_, 1);
        socklen_t length = sizeof address;
        ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length);
        port_ = ntohs(address.sin_port);
    }
    ~FakeDriver() {
        if (card_ >= 0) ::close(card_);
        ::close(listener_);
    }
    std::uint16_t port() const { return port_; }

    // Whether a card connection is waiting, taking it if so.
    bool acceptCard() {
        pollfd p{listener_, POLLIN, 0};
        if (::poll(&p, 1, 1000) != 1) return false;
        if (card_ >= 0) ::close(card_);
        card_ = ::accept(listener_, nullptr, nullptr);
        return card_ >= 0;
    }
    void sendRaw(const Bytes& bytes) { ASSERT_EQ(::send(card_, bytes.data(), bytes.size(), 0), static_cast<ssize_t>(bytes.size())); }
    static Bytes frame(const Bytes& payload) {
        Bytes framed{static_cast<std::uint8_t>(payload.size() >> 8), static_cast<std::uint8_t>(payload.size())};
        framed.insert(framed.end(), payload.begin(), payload.end());
        return framed;
    }
    // The next framed message from the card, hex; "closed" when the card
    // closed the connection, "" when nothing came within a second.
    std::string receive() {
        std::uint8_t header[2];
        if (!readExactly(header, 2)) return lastClosed_ ? "closed" : "";
        Bytes payload(static_cast<std::size_t>(header[0] << 8 | header[1]));
        if (!readExactly(payload.data(), payload.size())) return "truncated";
        return toHex(payload);
    }

private:
    bool readExactly(std::uint8_t* out, std::size_t count) {
        std::size_t got = 0;
        while (got < count) {
            pollfd p{card_, POLLIN, 0};
            if (::poll(&p, 1, 1000) != 1) return false;
            const ssize_t n = ::recv(card_, out + got, count - got, 0);
            if (n <= 0) {
                lastClosed_ = true;
                return false;
            }
            got += static_cast<std::size_t>(n);
        }
        return true;
    }
    int listener_ = -1;
    int card_ = -1;
    std::uint16_t port_ = 0;
    bool lastClosed_ = false;
};

}  // namespace cardsim::test
