// The emulated reader's slot: the emulated card (webatm-cardsim) connects to
// it as it does to the virtual reader, over TCP on 127.0.0.1 with the same
// framing (cardsim/vpcd_link.h); the reader is the listening end. A card
// connected is a card in the slot, the connection closed a card pulled.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

#include "cardsim/vpcd_link.h"

namespace pinpad {

class CardPort {
public:
    CardPort() = default;
    CardPort(const CardPort&) = delete;
    CardPort& operator=(const CardPort&) = delete;
    ~CardPort();

    bool listen(std::uint16_t port, std::string* error);

    // Whether a card is in: takes a card that connected meanwhile, notices
    // one that left.
    bool cardPresent();

    // Power on (or a warm reset) and the card's ATR; nullopt when no card
    // answers.
    std::optional<cardsim::Bytes> powerUp(bool reset);
    void powerDown();

    // One command APDU, its response APDU; nullopt when the card left or did
    // not answer within the limit.
    std::optional<cardsim::Bytes> exchange(const cardsim::Bytes& command);

private:
    std::optional<cardsim::Bytes> awaitMessage();

    int listenFd_ = -1;
    cardsim::VpcdLink link_;
};

}  // namespace pinpad
