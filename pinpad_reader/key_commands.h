// The commands of the emulated reader's key socket, each one line answered
// with one line:
//   type <digits>  -> ok          the digits pressed, one key each
//   ok             -> ok          the OK key: the entry ends
//   cancel         -> ok          the cancel key
//   timeout        -> ok          nobody finishes: the entry times out now
//   clear          -> ok          keys typed ahead and not yet taken are dropped
//   state          -> ok idle | ok waiting pin | ok waiting new-pin | ok waiting confirm-pin
//   entries        -> ok <n>      entries that ended since the reader started
// Anything else answers "error <reason>".
#pragma once

#include <string>
#include <string_view>

#include "pinpad_reader/key_pad.h"

namespace pinpad {

std::string runKeyCommand(KeyPad& keys, std::string_view line);

}  // namespace pinpad
