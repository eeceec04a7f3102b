// The toolkit where no window can be opened (no display, or no GTK module
// that can start): every window creation fails, so the presence checks
// report that their window could not open instead of passing or cancelling
// silently. Input watches, the idle loop and the pauses still work, for a
// process that serves requests without a display.
#pragma once

#include <memory>

#include "ui/toolkit.h"

namespace webatm::ui {

std::unique_ptr<Toolkit> createNoWindowToolkit();

}  // namespace webatm::ui
