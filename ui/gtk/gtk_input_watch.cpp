/*
 * Calls a handler whenever a file descriptor is readable, hung up or in error, by way of a GLib
 * source on the default main context. The source holds a plain pointer to the watch, so the watch
 * object must outlive it; the destructor sees to that.
 */
#include "ui/gtk/gtk_input_watch.h"

#include <glib-unix.h>
#include <glib.h>

namespace webatm::ui::gtk {
namespace {

class GLibInputWatch : public InputWatch {
public:
    GLibInputWatch(int fd, std::function<void()> onReady)
        : onReady_(std::move(onReady)),
          source_(g_unix_fd_source_new(fd, static_cast<GIOCondition>(G_IO_IN | G_IO_HUP | G_IO_ERR))) {
        // The handler may open a window whose nested run must still see
        // this descriptor.
        g_source_set_can_recurse(source_, TRUE);
        g_source_set_callback(source_, G_SOURCE_FUNC(&GLibInputWatch::ready), this, nullptr);
        g_source_attach(source_, nullptr);
    }
    ~GLibInputWatch() override {
        // Detaches the source from the context; the unref then drops the reference from its
        // creation.
        g_source_destroy(source_);
        g_source_unref(source_);
    }

private:
    static gboolean ready(gint, GIOCondition, gpointer self) {
        static_cast<GLibInputWatch*>(self)->onReady_();
        // Keeps the source attached. Input left unread triggers the handler again on the next turn
        // of the loop.
        return G_SOURCE_CONTINUE;
    }
    std::function<void()> onReady_;
    GSource* source_;
};

}  // namespace

std::unique_ptr<InputWatch> createInputWatch(int fd, std::function<void()> onReadableOrHangup) {
    return std::make_unique<GLibInputWatch>(fd, std::move(onReadableOrHangup));
}

}  // namespace webatm::ui::gtk
