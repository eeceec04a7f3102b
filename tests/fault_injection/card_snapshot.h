// The card state as the page and the later checks see it: every script
// property plus the fields that are no property (the card's identity
// snapshot, the PC/SC handles), each as text.
#pragma once

#include <map>
#include <string>

namespace webatm::testing {

using CardSnapshot = std::map<std::string, std::string>;

CardSnapshot takeCardSnapshot();

// Expects every field of after to hold its value of before, its value of
// faultFree (a fault-free run of the same operation), or the value that
// alsoAllowed names for it. uiSW12 is left out: after a failed exchange it
// holds nothing of meaning.
void expectOnlyFaultFreeValues(const CardSnapshot& after, const CardSnapshot& before,
                               const CardSnapshot& faultFree, const CardSnapshot& alsoAllowed);

// Fills every text property that an operation writes with a marker, so that
// a write of any value shows.
void markOutputFields();

}  // namespace webatm::testing
