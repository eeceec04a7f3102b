// The PIN field on GTK: an entry that hides what is typed and takes digits
// only, the same code for GTK2 and GTK3.
#pragma once

#include <memory>

#include "ui/gtk/gtk_control.h"
#include "ui/toolkit.h"

namespace webatm::ui::gtk {

using GtkPinField = GtkControl<PinField>;

std::unique_ptr<GtkPinField> createPinField();

}  // namespace webatm::ui::gtk
