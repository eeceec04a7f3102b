// The pull-and-reinsert check before a transfer or a purchase.
#pragma once

namespace webatm {

// Releases the card, runs the countdown window, and on a seen pull and
// re-insertion reconnects, re-identifies the card and verifies the PIN
// again. 2000 when all of that passed; otherwise 2001, 2002, 2010 or 2011,
// each already shown to the person in an alert, or 2003 when no window can
// be opened here (the card is connected again, nothing is shown).
int detectPullPlug();

}  // namespace webatm
