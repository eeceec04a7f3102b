// The card state as the page and the later checks see it: every script
// property plus the fields that are no property (the card's identity
// snapshot, the PC/SC handles), each as text.
#pragma once

#include <map>
#include <string>

namespace webatm::testing {

using CardSnapshot = std::map<std::string, std::string>;

CardSnapshot takeCardSnapshot();

// Fills every text property that an operation writes with a marker, so that
// a write of any value shows.
void markOutputFields();

}  // namespace webatm::testing
