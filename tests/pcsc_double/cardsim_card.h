// Serves an emulated financial card (cardsim::Card) through the PC/SC test
// double. Header only, so that the double itself does not depend on the
// emulator; a test that uses it links cardsim_core.
#pragma once

#include <memory>

#include "cardsim/card.h"
#include "tests/pcsc_double/pcsc_double.h"

namespace pcscdouble {

// The card is shared: a test keeps it to look at the card's memory
// afterwards, or to insert the same card again after pulling it.
inline Card fromCardsim(std::shared_ptr<cardsim::Card> card) {
    Card served;
    served.atr = card->atr();
    served.transmit = [card](std::span<const std::uint8_t> command) { return card->transmit(command); };
    served.powerUp = [card] { card->reset(); };
    return served;
}

}  // namespace pcscdouble
