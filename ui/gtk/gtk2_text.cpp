// The GTK2 text control: a label in an event box that paints the control's
// background and its bezel or plain border itself, so a control without a
// background shows what lies under it.
#include <gtk/gtk.h>

#include "ui/gtk/gtk_text.h"

namespace webatm::ui::gtk {
namespace {

// The setters for bezel, background and border only record a flag and queue a redraw; paint reads
// the flags when GTK next exposes the box. Text, font and colour go straight to the label.
class Gtk2TextControl : public GtkText {
public:
    explicit Gtk2TextControl(const Rect& size)
        : GtkControl(gtk_event_box_new()), label_(gtk_label_new("")) {
        // Without a visible window of its own the box draws on its parent's GDK window, which is
        // why paint adds at.x and at.y to everything it draws.
        gtk_event_box_set_visible_window(GTK_EVENT_BOX(widget_), FALSE);
        gtk_widget_set_app_paintable(widget_, TRUE);
        // The handler runs before GTK's own expose handling, which then draws the label over what
        // paint has put down.
        g_signal_connect(widget_, "expose-event", G_CALLBACK(&Gtk2TextControl::paint), this);
        gtk_misc_set_alignment(GTK_MISC(label_), 0.0f, 0.0f);
        gtk_misc_set_padding(GTK_MISC(label_), 2, 1);
        gtk_label_set_line_wrap(GTK_LABEL(label_), TRUE);
        gtk_label_set_line_wrap_mode(GTK_LABEL(label_), PANGO_WRAP_WORD_CHAR);
        // A wrapping label wraps at the width it is asked to have.
        gtk_widget_set_size_request(label_, static_cast<int>(size.width), -1);
        gtk_container_add(GTK_CONTAINER(widget_), label_);
    }

    void setText(const std::string& text) override {
        gtk_label_set_text(GTK_LABEL(label_), withPlainLineBreaks(text).c_str());
    }
    // One point is drawn as one pixel, as the frames are.
    void setFont(const std::string& family, double points) override {
        PangoFontDescription* font = pango_font_description_new();
        pango_font_description_set_family(font, family.c_str());
        // An absolute size is in Pango units, PANGO_SCALE (1024) to the pixel: 14 points become
        // 14336 units and 14 pixels, whatever the screen's resolution.
        pango_font_description_set_absolute_size(font, points * PANGO_SCALE);
        gtk_widget_modify_font(label_, font);
        // The widget has its own copy of the description by now.
        pango_font_description_free(font);
    }
    void setTextColor(TextColor color) override {
        if (color == TextColor::Red) {
            GdkColor red{0, 0xFFFF, 0, 0};
            gtk_widget_modify_fg(label_, GTK_STATE_NORMAL, &red);
        } else {
            // A null colour undoes the earlier change and brings back the theme's colour.
            gtk_widget_modify_fg(label_, GTK_STATE_NORMAL, nullptr);
        }
    }
    void setBezeled(bool on) override { repaintWith(bezeled_, on); }
    void setDrawsBackground(bool on) override { repaintWith(drawsBackground_, on); }
    void setBordered(bool on) override { repaintWith(bordered_, on); }
    void setEditable(bool on) override { editable_ = on; }
    void setSelectable(bool on) override { selectable_ = on; }
    // Replaces the shared version, which would act on the box; here just the label is greyed.
    void setEnabled(bool on) override { gtk_widget_set_sensitive(label_, on); }

private:
    void repaintWith(bool& field, bool value) {
        field = value;
        gtk_widget_queue_draw(widget_);
    }

    static gboolean paint(GtkWidget* box, GdkEventExpose* event, gpointer self) {
        auto* text = static_cast<Gtk2TextControl*>(self);
        GtkAllocation at;
        gtk_widget_get_allocation(box, &at);
        GdkWindow* window = gtk_widget_get_window(box);
        cairo_t* cr = gdk_cairo_create(window);
        // The GDK window is shared with the parent, so drawing is held to the region that is being
        // exposed.
        gdk_cairo_region(cr, event->region);
        cairo_clip(cr);
        if (text->drawsBackground_) {
            cairo_set_source_rgb(cr, 1, 1, 1);
            cairo_rectangle(cr, at.x, at.y, at.width, at.height);
            cairo_fill(cr);
        }
        // A bezel takes precedence: with both flags set, no plain border is drawn.
        if (!text->bezeled_ && text->bordered_) {
            cairo_set_source_rgb(cr, 0, 0, 0);
            cairo_set_line_width(cr, 1);
            // The half pixel puts the one-pixel line on pixel centres. A box at x 10, 100 wide,
            // gets its edges at 10.5 and 109.5 and so fills columns 10 and 109 sharply, inside the
            // allocation.
            cairo_rectangle(cr, at.x + 0.5, at.y + 0.5, at.width - 1, at.height - 1);
            cairo_stroke(cr);
        }
        cairo_destroy(cr);
        if (text->bezeled_) {
            // Comes after the white fill, which would otherwise cover it. It draws on the GDK
            // window and not through cairo, so it is given the exposed area as its own clip.
            gtk_paint_shadow(gtk_widget_get_style(box), window, GTK_STATE_NORMAL, GTK_SHADOW_IN, &event->area, box,
                             "entry", at.x, at.y, at.width, at.height);
        }
        return FALSE;  // the label draws itself on top
    }

    GtkWidget* label_;
    bool bezeled_ = true;
    bool drawsBackground_ = true;
    bool bordered_ = false;
    bool editable_ = true;
    bool selectable_ = true;
};

}  // namespace

std::unique_ptr<GtkText> createTextControl(const Rect& size) { return std::make_unique<Gtk2TextControl>(size); }

}  // namespace webatm::ui::gtk
