// The browser's identifiers of the script names, fetched at every instance
// creation and compared by value with the identifier a callback is given.
#pragma once

#include <array>
#include <cstddef>

#include "npapi/npruntime.h"
#include "plugin/npn_gate.h"

namespace webatm {

template <std::size_t N>
class IdentifierSlots {
public:
    // nameOf(i) is the i-th name.
    template <typename NameOf>
    void intern(NameOf nameOf) {
        for (std::size_t i = 0; i < N; ++i) slots_[i] = NPN_GetStringIdentifier(nameOf(i));
    }

    // The index of the name's slot, or -1. A null identifier, which every
    // slot holds before the first instance, matches nothing.
    int find(NPIdentifier name) const {
        if (!name) return -1;
        for (std::size_t i = 0; i < N; ++i) {
            if (slots_[i] == name) return static_cast<int>(i);
        }
        return -1;
    }

private:
    std::array<NPIdentifier, N> slots_{};
};

}  // namespace webatm
