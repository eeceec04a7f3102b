// GtkEntry keeps its text in a GtkEntryBuffer, whose memory GTK wipes when
// text is deleted from it and when the buffer goes with its window; the
// digits are read from there once, into the caller's buffer, and deleted at
// once.
#include "ui/gtk/gtk_pin_field.h"

#include <cstring>
#include <functional>

namespace webatm::ui::gtk {
namespace {

bool onlyDigits(const gchar* text, gint length) {
    for (gint i = 0; i < length; ++i) {
        if (text[i] < '0' || text[i] > '9') return false;
    }
    return true;
}

class EntryPinField : public GtkPinField {
public:
    EntryPinField() : GtkControl(gtk_entry_new()) {
        gtk_entry_set_visibility(GTK_ENTRY(widget_), FALSE);
        g_signal_connect(widget_, "insert-text", G_CALLBACK(&EntryPinField::inserting), nullptr);
        g_signal_connect(widget_, "activate", G_CALLBACK(&EntryPinField::activated), this);
    }
    void setMaxDigits(std::size_t maxDigits) override {
        gtk_entry_set_max_length(GTK_ENTRY(widget_), static_cast<gint>(maxDigits));
    }
    void setActivateHandler(std::function<void()> onEnter) override { onEnter_ = std::move(onEnter); }
    void focus() override { gtk_widget_grab_focus(widget_); }
    std::size_t digitCount() const override {
        return gtk_entry_buffer_get_length(gtk_entry_get_buffer(GTK_ENTRY(widget_)));
    }
    std::size_t takeDigits(char* out, std::size_t capacity) override {
        const gchar* text = gtk_entry_get_text(GTK_ENTRY(widget_));
        std::size_t n = std::strlen(text);
        if (n > capacity) n = capacity;
        std::memcpy(out, text, n);
        clear();
        return n;
    }

private:
    void clear() { gtk_entry_buffer_delete_text(gtk_entry_get_buffer(GTK_ENTRY(widget_)), 0, -1); }

    // A key or a paste that brings anything but digits brings nothing.
    static void inserting(GtkEditable* editable, gchar* text, gint length, gint*, gpointer) {
        if (length < 0) length = static_cast<gint>(std::strlen(text));
        if (!onlyDigits(text, length)) g_signal_stop_emission_by_name(editable, "insert-text");
    }
    static void activated(GtkEntry*, gpointer self) {
        auto* field = static_cast<EntryPinField*>(self);
        if (field->onEnter_) field->onEnter_();
    }

    std::function<void()> onEnter_;
};

}  // namespace

std::unique_ptr<GtkPinField> createPinField() { return std::make_unique<EntryPinField>(); }

}  // namespace webatm::ui::gtk
