// A line of text a window shows and nobody edits: named, in the font
// given, without a bezel.
#pragma once

#include <string>

#include "ui/toolkit.h"

namespace webatm::ui {

inline TextControl& addLabel(Window& window, const char* name, const Rect& frame, const std::string& text,
                             const char* font, double points) {
    TextControl& t = window.addTextControl(frame);
    t.setName(name);
    t.setFont(font, points);
    t.setText(text);
    t.setBezeled(false);
    t.setEditable(false);
    return t;
}

}  // namespace webatm::ui
