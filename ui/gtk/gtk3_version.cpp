/*
 * Supplies the window operations that differ between GTK versions, here through GDK3 monitors,
 * visuals, cairo regions and seats. The functions keep no state and act on the window passed in.
 * makeTransparent must run before the window is realized, as a visual cannot be changed
 * afterwards.
 */
#include <gdk/gdk.h>
#ifdef GDK_WINDOWING_X11
#include <gdk/gdkx.h>
#endif

#include "ui/gtk/gtk_version.h"

namespace webatm::ui::gtk {
namespace {

gboolean paintTransparent(GtkWidget*, cairo_t* cr, gpointer) {
    cairo_set_source_rgba(cr, 1.0, 1.0, 1.0, 0.0);
    // SOURCE overwrites colour and alpha alike; blending a fully transparent colour would change
    // nothing.
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    cairo_paint(cr);
    return FALSE;
}

}  // namespace

int primaryMonitorHeight() {
    GdkDisplay* display = gdk_display_get_default();
    GdkMonitor* monitor = display ? gdk_display_get_primary_monitor(display) : nullptr;
    // A display may name no primary monitor, as under Wayland; the first one then stands in.
    // Without any monitor the height is 0.
    if (!monitor && display) monitor = gdk_display_get_monitor(display, 0);
    if (!monitor) return 0;
    GdkRectangle area;
    gdk_monitor_get_geometry(monitor, &area);
    return area.height;
}

void makeTransparent(GtkWidget* window) {
    GdkScreen* screen = gtk_widget_get_screen(window);
    if (GdkVisual* rgba = gdk_screen_get_rgba_visual(screen)) gtk_widget_set_visual(window, rgba);
    gtk_widget_set_app_paintable(window, TRUE);
    g_signal_connect(window, "draw", G_CALLBACK(paintTransparent), nullptr);
}

void shapeTo(GtkWidget* window, const std::vector<GdkRectangle>& visible) {
    cairo_region_t* region = cairo_region_create();
    for (const GdkRectangle& area : visible) cairo_region_union_rectangle(region, &area);
    // GTK remembers the shape on the widget and applies it on realization, so the window need not
    // be realized here.
    gtk_widget_shape_combine_region(window, region);
    cairo_region_destroy(region);
}

// The focus is asked for with the X server's present time, so a window
// manager that prevents focus stealing sees a fresh request.
void bringToFront(GtkWidget* window) {
    gtk_window_set_keep_above(GTK_WINDOW(window), TRUE);
#ifdef GDK_WINDOWING_X11
    GdkWindow* native = gtk_widget_get_window(window);
    // Checked at run time too, since a build with X11 support can also run on another backend,
    // where the X11 call would be invalid.
    if (native && GDK_IS_X11_WINDOW(native)) {
        gtk_window_present_with_time(GTK_WINDOW(window), gdk_x11_get_server_time(native));
        return;
    }
#endif
    gtk_window_present(GTK_WINDOW(window));
}

bool grabKeyboard(GtkWidget* window) {
    GdkWindow* native = gtk_widget_get_window(window);
    GdkSeat* seat = gdk_display_get_default_seat(gtk_widget_get_display(window));
    // A window not yet realized has nothing to grab for, so the caller gets false.
    if (!native || !seat) return false;
    return gdk_seat_grab(seat, native, GDK_SEAT_CAPABILITY_KEYBOARD, TRUE, nullptr, nullptr, nullptr, nullptr) ==
           GDK_GRAB_SUCCESS;
}

void releaseKeyboard(GtkWidget* window) {
    if (GdkSeat* seat = gdk_display_get_default_seat(gtk_widget_get_display(window))) gdk_seat_ungrab(seat);
}

}  // namespace webatm::ui::gtk
