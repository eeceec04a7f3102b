// The shipped default card profile, loaded once per process, for fuzz
// targets and tests that put an emulated card in the PC/SC test double.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "cardsim/card.h"
#include "cardsim/profile.h"

namespace webatm::fuzz {

inline const cardsim::Profile& defaultCardProfile() {
    static const cardsim::Profile profile = [] {
        std::string error;
        auto loaded = cardsim::loadProfile(std::string(WEBATM_CARDSIM_PROFILES) + "/default.card", &error);
        if (!loaded) {
            std::fprintf(stderr, "card profile: %s\n", error.c_str());
            std::abort();
        }
        return *loaded;
    }();
    return profile;
}

inline std::shared_ptr<cardsim::Card> freshDefaultCard() {
    return std::make_shared<cardsim::Card>(defaultCardProfile());
}

}  // namespace webatm::fuzz
