// The card's side of the connection to the virtual reader driver of pcscd
// (vsmartcard vpcd). The driver listens on TCP; the card connects to it, and
// the connection is the card being in the reader: closing it is a removal.
// Every message in either direction is a 2-byte big-endian length followed
// by that many bytes.
#pragma once

#include <cstdint>
#include <vector>

#include "cardsim/bytes.h"

namespace cardsim {

// The driver's controls: a message of one byte.
inline constexpr std::uint8_t kVpcdPowerOff = 0;
inline constexpr std::uint8_t kVpcdPowerOn = 1;
inline constexpr std::uint8_t kVpcdReset = 2;
inline constexpr std::uint8_t kVpcdGetAtr = 4;

class VpcdLink {
public:
    VpcdLink() = default;
    VpcdLink(const VpcdLink&) = delete;
    VpcdLink& operator=(const VpcdLink&) = delete;
    ~VpcdLink() { close(); }

    // Connects to the driver on 127.0.0.1:port; false when nothing listens.
    bool connect(std::uint16_t port);
    // The driver's end: a connection it accepted from the card.
    void adopt(int fd);
    void close();
    // The card leaving in the middle of its answer: the start of a frame,
    // then a reset. The driver's read of the answer fails (an orderly close
    // before the answer would read as an empty answer to it, not a failure).
    void abortMidAnswer();
    bool connected() const { return fd_ >= 0; }
    int fd() const { return fd_; }

    // Reads what the driver has sent and appends each complete message to
    // messages. False when the driver closed the connection (the link is
    // then closed).
    bool receive(std::vector<Bytes>& messages);

    // Sends one message; false (and the link closed) when that fails.
    bool send(const Bytes& payload);

private:
    int fd_ = -1;
    Bytes pending_;  // bytes of a message not yet complete
};

}  // namespace cardsim
