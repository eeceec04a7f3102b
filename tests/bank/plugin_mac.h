// The plug-in's own results, for comparing the bank's tool with them.
#pragma once

#include <string>

#include "card/card_state.h"
#include "card/mac.h"

namespace webatm::testing {

// What SelfMAC leaves in OptionData1 for this TAC and page data.
inline std::string PluginMac(const std::string& tac, const std::string& data) {
    g_card.TAC = tac;
    g_card.OptionData1 = data;
    SelfMAC();
    std::string mac(g_card.OptionData1.view());
    resetCardState();
    return mac;
}

// The answer GenRandomNumber expects from the server: the MAC of the
// random number alone.
inline std::string PluginAnswer(const std::string& random) { return PluginMac(random, ""); }

}  // namespace webatm::testing
