// The WEBATM_PERSON script: items separated by ';', one per window.
//   confirm=<action>,<action>...   actions: confirm cancel decoy1 decoy2 move
//   countdown=never | countdown=<move>@<tick>,...
//                                  moves: pull, insert, insert@<tick>:<profile>
//   pin=<text>/<text>... | pin=cancel | pin=never
#pragma once

#include <string>
#include <vector>

#include "ui/headless/person.h"

namespace webatm::ui::headless {

struct ParsedScript {
    std::vector<std::vector<ConfirmAction>> confirm;
    std::vector<std::vector<CardStep>> countdown;
    std::vector<PinScript> pin;
};

// False on anything it does not understand; `out` is then unspecified.
bool parsePersonScript(const std::string& script, ParsedScript& out);

}  // namespace webatm::ui::headless
