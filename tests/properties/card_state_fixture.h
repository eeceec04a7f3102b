// Every case starts from the card state of a freshly loaded plug-in.
#pragma once

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <string_view>

#include "card/card_state.h"
#include "card/properties.h"

namespace webatm {

// Resets the global card state around each test and reaches properties by name through the table's
// accessors. The overload of put, and the choice of text or number, must match the property's
// type, because the accessors of the other type are null.
class FreshCardState : public ::testing::Test {
protected:
    void SetUp() override { resetCardState(); }
    void TearDown() override { resetCardState(); }

    static const Property& property(std::string_view name) {
        const Property* found = findProperty(name);
        // Throwing makes a misspelt name fail the test with that name.
        if (!found) throw std::invalid_argument(std::string(name));
        return *found;
    }
    static void put(std::string_view name, std::string_view text) { property(name).putText(text); }
    static void put(std::string_view name, int32_t number) { property(name).putInteger(number); }
    static std::string text(std::string_view name) { return std::string(property(name).getText()); }
    static int32_t number(std::string_view name) { return property(name).getInteger(); }
};

}  // namespace webatm
