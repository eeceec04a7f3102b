// The text control on GTK: a label in a clipping frame of exactly the
// control's size, with the font, colour, background, bezel and plain border
// it is given. GTK3 styles it through CSS, GTK2 through widget styles
// (gtk3_text.cpp, gtk2_text.cpp).
#pragma once

#include <memory>
#include <string>

#include "ui/gtk/gtk_control.h"
#include "ui/toolkit.h"

namespace webatm::ui::gtk {

using GtkText = GtkControl<TextControl>;

// `size`: the width and height the control is placed at, cut to its window.
std::unique_ptr<GtkText> createTextControl(const Rect& size);

// "\r\n" (and a lone "\r") as "\n", the line break GTK draws.
std::string withPlainLineBreaks(const std::string& text);

}  // namespace webatm::ui::gtk
