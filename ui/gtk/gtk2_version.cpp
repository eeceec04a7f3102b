/*
 * Supplies the window operations that differ between GTK versions, here through GDK2 colormaps,
 * regions and grabs. The functions keep no state and act on the window passed in. makeTransparent
 * has to come before shapeTo, because shapeTo realizes the window and a colormap must be set
 * before that.
 */
#include <gdk/gdkx.h>

#include "ui/gtk/gtk_version.h"

namespace webatm::ui::gtk {
namespace {

gboolean paintTransparent(GtkWidget* widget, GdkEventExpose* event, gpointer) {
    cairo_t* cr = gdk_cairo_create(gtk_widget_get_window(widget));
    gdk_cairo_region(cr, event->region);
    cairo_clip(cr);
    cairo_set_source_rgba(cr, 1.0, 1.0, 1.0, 0.0);
    // SOURCE replaces the pixels together with their alpha; the default operator would leave them
    // unchanged under a fully transparent colour.
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    cairo_paint(cr);
    cairo_destroy(cr);
    return FALSE;
}

}  // namespace

int primaryMonitorHeight() {
    GdkScreen* screen = gdk_screen_get_default();
    if (!screen) return 0;
    GdkRectangle area;
    gdk_screen_get_monitor_geometry(screen, gdk_screen_get_primary_monitor(screen), &area);
    return area.height;
}

void makeTransparent(GtkWidget* window) {
    GdkScreen* screen = gtk_widget_get_screen(window);
    // Without an RGBA colormap the window keeps its own, which has no alpha to show.
    if (GdkColormap* rgba = gdk_screen_get_rgba_colormap(screen)) gtk_widget_set_colormap(window, rgba);
    gtk_widget_set_app_paintable(window, TRUE);
    g_signal_connect(window, "expose-event", G_CALLBACK(paintTransparent), nullptr);
}

void shapeTo(GtkWidget* window, const std::vector<GdkRectangle>& visible) {
    GdkRegion* region = gdk_region_new();
    for (const GdkRectangle& area : visible) gdk_region_union_with_rect(region, &area);
    // The shape is set on the GDK window, which exists only once the widget is realized.
    gtk_widget_realize(window);
    gdk_window_shape_combine_region(gtk_widget_get_window(window), region, 0, 0);
    gdk_region_destroy(region);
}

// GTK2 runs on X11 only; the focus is asked for with the server's present
// time, so a window manager that prevents focus stealing sees a fresh request.
void bringToFront(GtkWidget* window) {
    gtk_window_set_keep_above(GTK_WINDOW(window), TRUE);
    GdkWindow* native = gtk_widget_get_window(window);
    if (native) {
        gtk_window_present_with_time(GTK_WINDOW(window), gdk_x11_get_server_time(native));
    } else {
        gtk_window_present(GTK_WINDOW(window));
    }
}

bool grabKeyboard(GtkWidget* window) {
    GdkWindow* native = gtk_widget_get_window(window);
    // False before the window is realized or when the grab is refused, for instance because
    // another client holds the keyboard. TRUE lets key events for this program's own windows reach
    // them as usual.
    return native && gdk_keyboard_grab(native, TRUE, GDK_CURRENT_TIME) == GDK_GRAB_SUCCESS;
}

void releaseKeyboard(GtkWidget*) { gdk_keyboard_ungrab(GDK_CURRENT_TIME); }

}  // namespace webatm::ui::gtk
