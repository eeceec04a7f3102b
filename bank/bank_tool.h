// The command line of webatm-bank, as a function so tests can drive it.
#pragma once

#include <iosfwd>
#include <string>
#include <vector>

namespace webatm::bank {

// Exit codes: 0 done (verify: the MAC matches), 1 verify refused the MAC,
// 2 usage or input error.
inline constexpr int kExitOk = 0;
inline constexpr int kExitRefused = 1;
inline constexpr int kExitUsage = 2;

// args are the arguments after the program name:
//   mac    --tac TEXT [--data TEXT]               prints the MAC
//   verify --tac TEXT [--data TEXT] --mac HEX     prints the verdict
//   answer --random HEX16                         prints the AuthenServer answer to the
//                                                 card's random number (16 hex digits)
// each optionally with --key-file FILE (the 16-character key on its first
// line) instead of the key this build was configured with.
int RunBankTool(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

}  // namespace webatm::bank
