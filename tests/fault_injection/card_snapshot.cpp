/*
 * Turns the card state into a map of names to text, so that a run with a fault can be compared
 * field by field with the state before it and with a fault-free run. Markers go into the output
 * fields before the first snapshot; a field the operation left alone then still shows its marker.
 */
#include "tests/fault_injection/card_snapshot.h"

#include <gtest/gtest.h>

#include <set>
#include <string_view>

#include "card/card_state.h"
#include "card/properties.h"

namespace webatm::testing {

namespace {

// Text properties the fault tests' operations read as inputs.
const std::set<std::string_view> kInputs = {
    "baReaderName", "Pin",        "FdId",         "FdChkCode",     "money",         "AcceptNo",
    "ImprtAccnt",   "DateTime",   "AgencyNo",     "PaymentType",   "CancelNo",      "MerchantID",
    "InquiryTxnID", "TransferTxnID", "ExpenseTxnID", "OptionData1", "noPullPlugReader",
    "SupportURL",   "isPullPlugReader", "baBuf"};

}  // namespace

CardSnapshot takeCardSnapshot() {
    CardSnapshot snapshot;
    for (const Property& property : scriptProperties()) {
        snapshot[property.name] = property.type == PropertyType::Integer
                                      ? std::to_string(property.getInteger())
                                      : std::string(property.getText());
    }
    // These two are not script properties; the parentheses mark them as such in the map.
    snapshot["(basicData1_1)"] = g_card.basicData1_1.c_str();
    snapshot["(basicData1_2)"] = g_card.basicData1_2.c_str();
    return snapshot;
}

void expectOnlyFaultFreeValues(const CardSnapshot& after, const CardSnapshot& before,
                               const CardSnapshot& faultFree, const CardSnapshot& alsoAllowed) {
    // The lookups with at() throw on an absent name, so before and faultFree must be full
    // snapshots, while alsoAllowed may name just a few fields.
    for (const auto& [name, value] : after) {
        if (name == "uiSW12") continue;
        const auto allowed = alsoAllowed.find(name);
        if (allowed != alsoAllowed.end() && allowed->second == value) continue;
        EXPECT_TRUE(value == before.at(name) || value == faultFree.at(name))
            << name << " is \"" << value << "\"; before the run \"" << before.at(name)
            << "\", after a fault-free run \"" << faultFree.at(name) << "\"";
    }
}

void markOutputFields() {
    for (const Property& property : scriptProperties()) {
        // Inputs are spared because the operation would read the marker as page data. An output
        // such as randomNumber becomes "before-randomNumber".
        if (property.type == PropertyType::Text && !kInputs.contains(property.name)) {
            property.putText(std::string("before-") + property.name);
        }
    }
}

}  // namespace webatm::testing
