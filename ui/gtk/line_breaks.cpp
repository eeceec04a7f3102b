/*
 * Copies the text in one pass, a carriage return becoming a line feed that swallows one directly
 * after it: "a\r\n\rb" gives "a\n\nb".
 */
#include "ui/gtk/gtk_text.h"

namespace webatm::ui::gtk {

std::string withPlainLineBreaks(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r') {
            out.push_back('\n');
            if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
        } else {
            out.push_back(text[i]);
        }
    }
    return out;
}

}  // namespace webatm::ui::gtk
