// GTK windows, the same code for GTK2 and GTK3 (what differs is in
// gtk_version.h and gtk_text.h). Frames come with the origin at the bottom-left and y
// upwards; GTK places children from the top-left, so every frame is turned
// over against its parent's height (and a window's rectangle against the
// primary monitor's). The modal run is a nested GMainLoop on the calling
// thread; the timer is a GLib timeout of the default context, so it fires
// inside that loop.
#include "ui/gtk/gtk_toolkit.h"

#include <gtk/gtk.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <thread>
#include <vector>

#include "ui/gtk/gtk_control.h"
#include "ui/gtk/gtk_input_watch.h"
#include "ui/gtk/gtk_pin_field.h"
#include "ui/gtk/gtk_text.h"
#include "ui/gtk/gtk_version.h"

namespace webatm::ui::gtk {
namespace {

// A frame in GTK's terms: from the top-left, cut to the parent.
struct PlacedFrame {
    int x, y, width, height;
};

PlacedFrame toGtk(const Rect& frame, double parentWidth, double parentHeight) {
    const double top = std::max(0.0, parentHeight - frame.y - frame.height);
    const double bottom = std::min(parentHeight, parentHeight - frame.y);
    const double left = std::max(0.0, frame.x);
    const double right = std::min(parentWidth, frame.x + frame.width);
    return PlacedFrame{static_cast<int>(left), static_cast<int>(top), static_cast<int>(std::max(0.0, right - left)),
                  static_cast<int>(std::max(0.0, bottom - top))};
}

class GtkButtonControl : public GtkControl<Button> {
public:
    GtkButtonControl(GtkWidget* fixed, double parentWidth, double parentHeight, const Rect& frame)
        : GtkControl(gtk_button_new_with_label("")),
          fixed_(fixed),
          parentWidth_(parentWidth),
          parentHeight_(parentHeight) {
        g_signal_connect(widget_, "clicked", G_CALLBACK(&GtkButtonControl::clicked), this);
        gtk_fixed_put(GTK_FIXED(fixed_), widget_, 0, 0);
        setFrame(frame);
    }
    void setTitle(const std::string& caption) override {
        gtk_button_set_label(GTK_BUTTON(widget_), caption.c_str());
    }
    void setFrame(const Rect& frame) override {
        const PlacedFrame placed = toGtk(frame, parentWidth_, parentHeight_);
        gtk_widget_set_size_request(widget_, placed.width, placed.height);
        gtk_fixed_move(GTK_FIXED(fixed_), widget_, placed.x, placed.y);
    }
    void setHandler(std::function<void()> onClick) override { onClick_ = std::move(onClick); }

private:
    static void clicked(GtkButton*, gpointer self) {
        auto* button = static_cast<GtkButtonControl*>(self);
        if (button->onClick_) button->onClick_();
    }
    GtkWidget* fixed_;
    double parentWidth_;
    double parentHeight_;
    std::function<void()> onClick_;
};

class GtkBoxControl : public GtkControl<GroupBox> {
public:
    explicit GtkBoxControl(GtkWidget* frame) : GtkControl(frame) {}
    void setGrooveBorder() override { gtk_frame_set_shadow_type(GTK_FRAME(widget_), GTK_SHADOW_ETCHED_IN); }
    void setTitlePositionTop() override { gtk_frame_set_label_align(GTK_FRAME(widget_), 0.0f, 0.5f); }
    void setTitle(const std::string& title) override {
        gtk_frame_set_label(GTK_FRAME(widget_), title.empty() ? nullptr : title.c_str());
    }
};

gboolean refuseClose(GtkWidget*, GdkEvent*, gpointer) { return TRUE; }

// A window of ours that gets iconified anyway (a window manager may honour
// a program's request to minimise what offers no minimise control) is
// shown again at once: under a plain window manager nothing would bring it
// back, and its call would wait for ever.
gboolean refuseIconify(GtkWidget* window, GdkEventWindowState* event, gpointer) {
    if ((event->changed_mask & GDK_WINDOW_STATE_ICONIFIED) && (event->new_window_state & GDK_WINDOW_STATE_ICONIFIED)) {
        gtk_window_deiconify(GTK_WINDOW(window));
        bringToFront(window);
    }
    return FALSE;
}

// Our windows and alerts cannot be lost behind or under others: kept above
// and never left iconified.
void keepInSight(GtkWidget* window) {
    gtk_window_set_keep_above(GTK_WINDOW(window), TRUE);
    g_signal_connect(window, "window-state-event", G_CALLBACK(refuseIconify), nullptr);
}

// No close, minimise or resize control from the window manager either
// (GTK's own settings are only hints); a title bar only, or nothing. Set
// between realizing and mapping: GTK writes its own when it realizes the
// window, and a window manager reads them when it takes the window on.
void refuseWindowControls(GtkWidget* window, bool titled) {
    gtk_widget_realize(window);
    GdkWindow* native = gtk_widget_get_window(window);
    if (!native) return;
    gdk_window_set_functions(native, GDK_FUNC_MOVE);
    if (titled) gdk_window_set_decorations(native, static_cast<GdkWMDecoration>(GDK_DECOR_BORDER | GDK_DECOR_TITLE));
}

// Sent at once: the browser's loop (or the host's idle loop) may not run
// again for a while, and the window would stay on screen until it did.
void destroyAndFlush(GtkWidget* window) {
    gtk_widget_destroy(window);
    gdk_display_flush(gdk_display_get_default());
}

class GtkWindowImpl : public Window {
public:
    GtkWindowImpl(const Rect& content, WindowStyle style, const std::string& title)
        : width_(content.width), height_(content.height) {
        window_ = gtk_window_new(GTK_WINDOW_TOPLEVEL);
        g_object_ref_sink(window_);
        gtk_window_set_title(GTK_WINDOW(window_), title.c_str());
        gtk_window_set_resizable(GTK_WINDOW(window_), FALSE);
        gtk_window_set_deletable(GTK_WINDOW(window_), FALSE);
        gtk_window_set_type_hint(GTK_WINDOW(window_), GDK_WINDOW_TYPE_HINT_DIALOG);
        g_signal_connect(window_, "delete-event", G_CALLBACK(refuseClose), nullptr);
        keepInSight(window_);
        borderless_ = style == WindowStyle::Borderless;
        if (borderless_) {
            gtk_window_set_decorated(GTK_WINDOW(window_), FALSE);
            makeTransparent(window_);  // before the window is realized: it picks the visual
        }
        fixed_ = gtk_fixed_new();
        gtk_widget_set_size_request(fixed_, static_cast<int>(content.width), static_cast<int>(content.height));
        gtk_container_add(GTK_CONTAINER(window_), fixed_);
        gtk_window_move(GTK_WINDOW(window_), static_cast<int>(content.x),
                        static_cast<int>(primaryMonitorHeight() - content.y - content.height));
        g_signal_connect(window_, "motion-notify-event", G_CALLBACK(&GtkWindowImpl::moved), this);
    }
    ~GtkWindowImpl() override {
        if (grabRetry_ != 0) g_source_remove(grabRetry_);
        if (keyboardHeld_) releaseKeyboard(window_);
        destroyAndFlush(window_);
        g_object_unref(window_);
    }

    void setName(const std::string& name) override { gtk_widget_set_name(window_, name.c_str()); }

    // The control is made for the size it is placed at (a label wraps there).
    TextControl& addTextControl(const Rect& frame) override {
        const PlacedFrame placed = toGtk(frame, width_, height_);
        auto text = createTextControl(Rect{0, 0, static_cast<double>(placed.width), static_cast<double>(placed.height)});
        place(text->widget(), frame);
        return keep(std::move(text));
    }
    Button& addButton(const Rect& frame) override {
        return keep(std::make_unique<GtkButtonControl>(fixed_, width_, height_, frame));
    }
    GroupBox& addGroupBox(const Rect& frame) override {
        auto box = std::make_unique<GtkBoxControl>(gtk_frame_new(nullptr));
        place(box->widget(), frame);
        return keep(std::move(box));
    }
    PinField& addPinField(const Rect& frame) override {
        auto field = createPinField();
        place(field->widget(), frame);
        return keep(std::move(field));
    }
    // The grab needs the window on screen: taken when it is mapped (again
    // shortly after, where the window manager has not yet shown it), let go
    // when it is unmapped.
    void takeKeyboard() override {
        if (takesKeyboard_) return;
        takesKeyboard_ = true;
        g_signal_connect(window_, "map-event", G_CALLBACK(&GtkWindowImpl::mapped), this);
        g_signal_connect(window_, "unmap-event", G_CALLBACK(&GtkWindowImpl::unmapped), this);
    }
    void setMouseMovedHandler(std::function<void()> onMove) override { onMove_ = std::move(onMove); }
    void setAcceptsMouseMovedEvents(bool on) override {
        acceptsMoves_ = on;
        if (on) gtk_widget_add_events(window_, GDK_POINTER_MOTION_MASK);
    }
    // Sent at once: the browser's loop may not run again for a while.
    void hide() override {
        gtk_widget_hide(window_);
        gdk_display_flush(gdk_display_get_default());
    }

    GtkWidget* widget() const { return window_; }

    void refuseWindowControls() { gtk::refuseWindowControls(window_, !borderless_); }

    // A borderless window is cut to its controls: nothing of it is seen or
    // catches a click where it shows no control, also on a screen without a
    // compositor, where its transparent background would show black.
    void shapeToControls() {
        if (!borderless_) return;
        std::vector<GdkRectangle> visible;
        GList* children = gtk_container_get_children(GTK_CONTAINER(fixed_));
        for (GList* c = children; c; c = c->next) {
            GtkWidget* child = GTK_WIDGET(c->data);
            GdkRectangle area{0, 0, 0, 0};
            gtk_container_child_get(GTK_CONTAINER(fixed_), child, "x", &area.x, "y", &area.y, nullptr);
            gtk_widget_get_size_request(child, &area.width, &area.height);
            visible.push_back(area);
        }
        g_list_free(children);
        shapeTo(window_, visible);
    }

    GMainLoop* loop = nullptr;
    bool endRequested = false;

private:
    // A frame reaching past the content (the confirmation window's
    // instruction reaches below it) is cut to the content: GtkFixed would
    // otherwise grow the window.
    void place(GtkWidget* widget, const Rect& frame) {
        const PlacedFrame placed = toGtk(frame, width_, height_);
        gtk_widget_set_size_request(widget, placed.width, placed.height);
        gtk_fixed_put(GTK_FIXED(fixed_), widget, placed.x, placed.y);
        if (gtk_widget_get_visible(window_)) {  // a control added while the window runs
            gtk_widget_show_all(widget);
            shapeToControls();
        }
    }
    template <class C>
    C& keep(std::unique_ptr<C> control) {
        C& ref = *control;
        controls_.push_back(std::shared_ptr<void>(std::move(control)));
        return ref;
    }
    static gboolean mapped(GtkWidget*, GdkEvent*, gpointer self) {
        auto* w = static_cast<GtkWindowImpl*>(self);
        w->grabAttempts_ = 0;
        if (!tryGrab(self) && w->grabRetry_ == 0) w->grabRetry_ = g_timeout_add(50, &GtkWindowImpl::tryGrab, self);
        return FALSE;
    }
    static gboolean tryGrab(gpointer self) {
        auto* w = static_cast<GtkWindowImpl*>(self);
        w->keyboardHeld_ = w->keyboardHeld_ || grabKeyboard(w->window_);
        const bool again = !w->keyboardHeld_ && ++w->grabAttempts_ < kGrabAttempts;
        if (!again) w->grabRetry_ = 0;
        return again ? G_SOURCE_CONTINUE : G_SOURCE_REMOVE;
    }
    static gboolean unmapped(GtkWidget*, GdkEvent*, gpointer self) {
        auto* w = static_cast<GtkWindowImpl*>(self);
        if (w->keyboardHeld_) releaseKeyboard(w->window_);
        w->keyboardHeld_ = false;
        return FALSE;
    }
    static gboolean moved(GtkWidget*, GdkEventMotion*, gpointer self) {
        auto* w = static_cast<GtkWindowImpl*>(self);
        if (w->acceptsMoves_ && w->onMove_) w->onMove_();
        return FALSE;
    }

    GtkWidget* window_;
    GtkWidget* fixed_;
    double width_;
    double height_;
    bool borderless_ = false;
    std::vector<std::shared_ptr<void>> controls_;
    std::function<void()> onMove_;
    bool acceptsMoves_ = false;
    static constexpr int kGrabAttempts = 40;  // two seconds
    bool takesKeyboard_ = false;
    bool keyboardHeld_ = false;
    int grabAttempts_ = 0;
    guint grabRetry_ = 0;
};

class GLibTimer : public Timer {
public:
    GLibTimer(double interval, std::function<void()> onTick) : onTick_(std::move(onTick)) {
        source_ = g_timeout_add_full(G_PRIORITY_DEFAULT, static_cast<guint>(interval * 1000), &GLibTimer::tick,
                                     this, nullptr);
    }
    ~GLibTimer() override { invalidate(); }
    void fire() override {
        if (source_ != 0) onTick_();
    }
    void invalidate() override {
        if (source_ != 0) g_source_remove(source_);
        source_ = 0;
    }
    bool isValid() const override { return source_ != 0; }

private:
    static gboolean tick(gpointer self) {
        auto* timer = static_cast<GLibTimer*>(self);
        timer->onTick_();
        return timer->isValid() ? G_SOURCE_CONTINUE : G_SOURCE_REMOVE;
    }
    std::function<void()> onTick_;
    guint source_ = 0;
};

class GtkToolkit : public Toolkit {
public:
    std::unique_ptr<Window> createWindow(const Rect& content, WindowStyle style, const std::string& title) override {
        return std::make_unique<GtkWindowImpl>(content, style, title);
    }

    void runModal(Window& w) override {
        auto& window = static_cast<GtkWindowImpl&>(w);
        if (!window.endRequested && !ending_) {
            gtk_window_set_modal(GTK_WINDOW(window.widget()), TRUE);
            window.shapeToControls();
            window.refuseWindowControls();
            gtk_widget_show_all(window.widget());
            bringToFront(window.widget());
            window.loop = g_main_loop_new(nullptr, FALSE);
            runLoop(window.loop);
            g_main_loop_unref(window.loop);
            window.loop = nullptr;
        }
        window.endRequested = false;
    }

    void stopModal(Window& w) override {
        auto& window = static_cast<GtkWindowImpl&>(w);
        window.endRequested = true;
        if (window.loop) g_main_loop_quit(window.loop);  // returns once the handler has
    }
    void abortModal(Window& w) override { stopModal(w); }

    std::unique_ptr<Timer> scheduleRepeatingTimer(double interval, std::function<void()> onTick) override {
        return std::make_unique<GLibTimer>(interval, std::move(onTick));
    }

    void alert(const std::string& header, const std::string& body) override {
        if (ending_) return;
        GtkWidget* dialog = gtk_message_dialog_new(nullptr, GTK_DIALOG_MODAL, GTK_MESSAGE_OTHER, GTK_BUTTONS_NONE,
                                                   "%s", header.c_str());
        gtk_message_dialog_format_secondary_text(GTK_MESSAGE_DIALOG(dialog), "%s",
                                                 withPlainLineBreaks(body).c_str());
        gtk_window_set_title(GTK_WINDOW(dialog), header.c_str());
        gtk_widget_set_name(dialog, "alert");
        gtk_window_set_position(GTK_WINDOW(dialog), GTK_WIN_POS_CENTER);
        gtk_dialog_add_button(GTK_DIALOG(dialog), "OK", GTK_RESPONSE_OK);
        g_signal_connect(dialog, "delete-event", G_CALLBACK(refuseClose), nullptr);
        keepInSight(dialog);
        refuseWindowControls(dialog, true);
        gtk_widget_show_all(dialog);
        bringToFront(dialog);
        alerts_.push_back(dialog);
        gtk_dialog_run(GTK_DIALOG(dialog));
        std::erase(alerts_, dialog);
        destroyAndFlush(dialog);
    }

    void sleepSeconds(unsigned seconds) override { std::this_thread::sleep_for(std::chrono::seconds(seconds)); }

    std::unique_ptr<InputWatch> watchInput(int fd, std::function<void()> onReadableOrHangup) override {
        return createInputWatch(fd, std::move(onReadableOrHangup));
    }

    void serveEvents(int timeoutMs) override {
        if (ending_) return;
        IdleRun run{g_main_loop_new(nullptr, FALSE)};
        idleLoops_.push_back(run.loop);
        guint limit = timeoutMs < 0 ? 0
                                    : g_timeout_add_full(G_PRIORITY_DEFAULT, static_cast<guint>(timeoutMs),
                                                         &GtkToolkit::timeUp, &run, nullptr);
        runLoop(run.loop);
        if (limit != 0 && !run.timeUp) g_source_remove(limit);
        std::erase(idleLoops_, run.loop);
        g_main_loop_unref(run.loop);
    }
    void stopServing() override {
        for (GMainLoop* idle : idleLoops_) g_main_loop_quit(idle);
    }

    void abortAllModalRuns() override {
        ending_ = true;
        for (GMainLoop* loop : runningLoops_) g_main_loop_quit(loop);
        for (GtkWidget* dialog : alerts_) gtk_dialog_response(GTK_DIALOG(dialog), GTK_RESPONSE_OK);
    }

private:
    struct IdleRun {
        GMainLoop* loop;
        bool timeUp = false;
    };
    static gboolean timeUp(gpointer data) {
        auto* run = static_cast<IdleRun*>(data);
        run->timeUp = true;
        g_main_loop_quit(run->loop);
        return G_SOURCE_REMOVE;
    }

    // Every loop running now, innermost last, so all can be ended at once.
    void runLoop(GMainLoop* loop) {
        runningLoops_.push_back(loop);
        g_main_loop_run(loop);
        std::erase(runningLoops_, loop);
    }

    std::vector<GMainLoop*> runningLoops_;
    std::vector<GMainLoop*> idleLoops_;
    std::vector<GtkWidget*> alerts_;
    bool ending_ = false;
};

}  // namespace

std::unique_ptr<Toolkit> createGtkToolkit() {
    static const bool opened = gtk_init_check(nullptr, nullptr);
    if (!opened) return nullptr;
    return std::make_unique<GtkToolkit>();
}

}  // namespace webatm::ui::gtk
