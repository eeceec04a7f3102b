// The headless backend: windows and controls as records, a virtual clock,
// the modal run driven by the scripted person.
#pragma once

#include <memory>

#include "ui/toolkit.h"

namespace webatm::ui::headless {

std::unique_ptr<Toolkit> createHeadlessToolkit();

// How long (virtual seconds) one modal run waits for something to end it
// before the person walks away.
inline constexpr double kPatienceSeconds = 3600;

}  // namespace webatm::ui::headless
