// The GTK3 text control, styled through its own CSS.
#include "ui/gtk/gtk_text.h"

namespace webatm::ui::gtk {
namespace {

// Each look setter stores its value and has restyle write the whole style sheet again from all
// fields, so the setters may be called in any order. Text and the enabled state bypass the CSS and
// go to the label.
class GtkTextControl : public GtkText {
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
        // Stored first, because restyle reads the fields and not the argument.
        field = value;
        restyle();
    }
    GtkWidget* label_;
    // Not owned after the constructor, which gives up its reference; the pointer is good for as
    // long as the label's style context lives.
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


// The clip: a scrolled window without scroll bars keeps the label to the
// control's frame, and a wrapping label then wraps at the frame's width.
GtkTextControl::GtkTextControl(const Rect&)
    : GtkControl(gtk_scrolled_window_new(nullptr, nullptr)),
      label_(gtk_label_new("")),
      css_(gtk_css_provider_new()) {
    // EXTERNAL shows no scroll bars yet lets the content be larger than the frame; NEVER would
    // make the control grow with its text.
    gtk_scrolled_window_set_policy(GTK_SCROLLED_WINDOW(widget_), GTK_POLICY_EXTERNAL, GTK_POLICY_EXTERNAL);
    gtk_scrolled_window_set_shadow_type(GTK_SCROLLED_WINDOW(widget_), GTK_SHADOW_NONE);
    gtk_label_set_xalign(GTK_LABEL(label_), 0.0f);
    gtk_label_set_yalign(GTK_LABEL(label_), 0.0f);
    gtk_label_set_line_wrap(GTK_LABEL(label_), TRUE);
    gtk_label_set_line_wrap_mode(GTK_LABEL(label_), PANGO_WRAP_WORD_CHAR);
    gtk_widget_set_hexpand(label_, TRUE);
    gtk_widget_set_vexpand(label_, TRUE);
    // A provider added to one widget's context styles that widget alone, so the plain "label"
    // selector does not reach other controls.
    gtk_style_context_add_provider(gtk_widget_get_style_context(label_), GTK_STYLE_PROVIDER(css_),
                                   GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
    gtk_container_add(GTK_CONTAINER(widget_), label_);
    // A label cannot scroll by itself, so GTK has put a viewport around it, whose own shadow would
    // show as a second frame.
    if (GtkWidget* viewport = gtk_bin_get_child(GTK_BIN(widget_)); GTK_IS_VIEWPORT(viewport)) {
        gtk_viewport_set_shadow_type(GTK_VIEWPORT(viewport), GTK_SHADOW_NONE);
    }
    g_object_unref(css_);  // the style context keeps it
    // Applies the defaults, so a control looks right before any setter is called.
    restyle();
}

void GtkTextControl::setText(const std::string& text) {
    gtk_label_set_text(GTK_LABEL(label_), withPlainLineBreaks(text).c_str());
}

void GtkTextControl::setFont(const std::string& family, double points) {
    fontFamily_ = family;
    fontPoints_ = points;
    restyle();
}

void GtkTextControl::setTextColor(TextColor color) { restyleWith(color_, color); }
void GtkTextControl::setBezeled(bool on) { restyleWith(bezeled_, on); }
void GtkTextControl::setDrawsBackground(bool on) { restyleWith(drawsBackground_, on); }
void GtkTextControl::setBordered(bool on) { restyleWith(bordered_, on); }

void GtkTextControl::setEnabled(bool on) { gtk_widget_set_sensitive(label_, on); }

// One point is drawn as one pixel, as the frames are.
void GtkTextControl::restyle() {
    // Loading replaces all the provider held before, so every property is written each time. Arial
    // at 14 with a bezel and no background gives padding, font-family "Arial", font-size 14px, a
    // transparent background and the inset border.
    std::string css = "label { padding: 1px 2px;";
    if (!fontFamily_.empty()) css += " font-family: \"" + fontFamily_ + "\";";
    // The fraction is cut off, so 14.9 gives 14px; a size of 0 leaves the theme's.
    if (fontPoints_ > 0) css += " font-size: " + std::to_string(static_cast<int>(fontPoints_)) + "px;";
    if (color_ == TextColor::Red) css += " color: #ff0000;";
    css += drawsBackground_ ? " background-color: #ffffff;" : " background-color: transparent;";
    // A bezel wins over a plain border, and with neither the border is set to none, so that one
    // from the theme does not appear.
    if (bezeled_) {
        css += " border: 1px inset #9a9a9a;";
    } else if (bordered_) {
        css += " border: 1px solid #000000;";
    } else {
        css += " border: none;";
    }
    css += " }";
    gtk_css_provider_load_from_data(css_, css.c_str(), -1, nullptr);
}

}  // namespace

std::unique_ptr<GtkText> createTextControl(const Rect& frame) { return std::make_unique<GtkTextControl>(frame); }

}  // namespace webatm::ui::gtk
