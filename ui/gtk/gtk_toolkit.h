// The GTK backend: real windows on the desktop (built once for GTK2 and
// once for GTK3, each a module of its own).
#pragma once

#include <memory>

#include "ui/toolkit.h"

namespace webatm::ui::gtk {

// nullptr when no display can be opened.
std::unique_ptr<Toolkit> createGtkToolkit();

}  // namespace webatm::ui::gtk
