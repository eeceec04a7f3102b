// The GTK3 backend: real windows on the desktop.
#pragma once

#include <memory>

#include "ui/toolkit.h"

namespace webatm::ui::gtk {

// nullptr when no display can be opened.
std::unique_ptr<Toolkit> createGtkToolkit();

}  // namespace webatm::ui::gtk
