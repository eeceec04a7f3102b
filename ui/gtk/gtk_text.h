// The text control on GTK: a label in a clipping frame of exactly the
// control's size, styled through its own CSS (font, colour, background,
// bezel, plain border).
#pragma once

#include <memory>
#include <string>

#include "ui/gtk/gtk_control.h"
#include "ui/toolkit.h"

namespace webatm::ui::gtk {

class GtkTextControl : public GtkControl<TextControl> {
public:
    explicit GtkTextControl(const Rect& frame);
    void setText(const std::string& text) override;
    void setFont(const std::string& family, double points) override;
    void setTextColor(TextColor color) override;
    void setBezeled(bool on) override;
    void setDrawsBackground(bool on) override;
    void setBordered(bool on) override;
    void setEditable(bool on) override { editable_ = on; }
    void setSelectable(bool on) override { selectable_ = on; }
    void setEnabled(bool on) override;

private:
    void restyle();
    template <class T>
    void restyleWith(T& field, T value) {
        field = value;
        restyle();
    }
    GtkWidget* label_;
    GtkCssProvider* css_;
    std::string fontFamily_;
    double fontPoints_ = 0;
    TextColor color_ = TextColor::Default;
    bool bezeled_ = true;
    bool drawsBackground_ = true;
    bool bordered_ = false;
    bool editable_ = true;
    bool selectable_ = true;
};

std::unique_ptr<GtkTextControl> createTextControl(const Rect& frame);

// "\r\n" (and a lone "\r") as "\n", the line break GTK draws.
std::string withPlainLineBreaks(const std::string& text);

}  // namespace webatm::ui::gtk
