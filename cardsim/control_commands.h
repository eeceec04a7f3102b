// The commands of the control interface, each answered with one line:
//   pull                  -> ok            the card leaves the reader
//   insert                -> ok            the same card goes back in
//   insert <profile path> -> ok            another card goes in
//   messages              -> ok <hex> ...  data of every TAC command received
//   count                 -> ok <n>        command APDUs the card received
//   headers               -> ok <hex> ...  their CLA INS P1 P2, oldest first
//   pull-after <n>        -> ok            pulled when the n-th next command APDU
//                                          arrives (0 or off: cancelled)
//   drop-after <n> <b>    -> ok            the link drops at the n-th next command
//                                          APDU after b (0 or 1) bytes of its answer
//   state                 -> ok present | ok absent
//   quit                  -> ok            the program ends
// A command that cannot be carried out answers "error <reason>".
#pragma once

#include <string>
#include <string_view>

#include "cardsim/card_slot.h"

namespace cardsim {

struct ControlOutcome {
    std::string reply;  // without the newline
    bool quit = false;
};

ControlOutcome runControlCommand(CardSlot& slot, std::string_view line);

}  // namespace cardsim
