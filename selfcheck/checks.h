// The self-check: one table of checks, one frame that runs them in order.
// Each check adds its lines to the report. Nothing asks for a PIN and
// nothing is written to a card.
#pragma once

#include <array>
#include <string_view>

#include "selfcheck/check_settings.h"
#include "selfcheck/report.h"

namespace webatm::selfcheck {

using CheckFunction = void (*)(const CheckSettings&, Report&);

struct Check {
    std::string_view name;
    CheckFunction run;
};

void checkBuild(const CheckSettings&, Report&);
void checkCards(const CheckSettings&, Report&);
void checkManifests(const CheckSettings&, Report&);
void checkDisplay(const CheckSettings&, Report&);
void checkFont(const CheckSettings&, Report&);

// In the order a customer would put things right: the build, the card
// service and the card, the browsers' way to the card service, the windows.
inline constexpr std::array<Check, 5> kChecks = {{
    {"build", checkBuild},
    {"cards", checkCards},
    {"manifests", checkManifests},
    {"display", checkDisplay},
    {"font", checkFont},
}};

Report runChecks(const CheckSettings& settings);

}  // namespace webatm::selfcheck
