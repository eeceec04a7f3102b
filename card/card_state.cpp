/*
 * Defines the shared card state; reset assigns a newly constructed one.
 */
#include "card/card_state.h"

namespace webatm {

CardState g_card;

void resetCardState() { g_card = CardState(); }

}  // namespace webatm
