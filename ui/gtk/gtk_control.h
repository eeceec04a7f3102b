// What every GTK control shares: its widget, its name, its enabled state.
// Controls live as long as their window; GTK destroys the widgets with it.
#pragma once

#include <gtk/gtk.h>

#include <string>

namespace webatm::ui::gtk {

template <class Interface>
class GtkControl : public Interface {
public:
    explicit GtkControl(GtkWidget* widget) : widget_(widget) {}
    void setName(const std::string& name) override { gtk_widget_set_name(widget_, name.c_str()); }
    void setEnabled(bool on) override { gtk_widget_set_sensitive(widget_, on); }
    GtkWidget* widget() const { return widget_; }

protected:
    GtkWidget* widget_;
};

}  // namespace webatm::ui::gtk
