// What GTK2 and GTK3 do differently for our windows; each major has its own
// file (gtk2_version.cpp, gtk3_version.cpp), the rest is shared.
#pragma once

#include <gtk/gtk.h>

#include <vector>

namespace webatm::ui::gtk {

// Height of the primary monitor: frames come with the origin at its bottom.
int primaryMonitorHeight();

// A window that paints itself fully transparent where the screen has an
// alpha channel: only its controls show.
void makeTransparent(GtkWidget* window);

// Cuts the window to these rectangles (window coordinates): drawing and
// clicks outside them go to what lies below.
void shapeTo(GtkWidget* window, const std::vector<GdkRectangle>& visible);

// Shows the window above the others (kept there while it runs) and gives it
// the focus: a window that opens behind the browser's is never seen.
void bringToFront(GtkWidget* window);

// Every key of the display to this (mapped) window alone, until released;
// false when the grab was refused (the window not yet viewable, another
// grab in force).
bool grabKeyboard(GtkWidget* window);
void releaseKeyboard(GtkWidget* window);

}  // namespace webatm::ui::gtk
