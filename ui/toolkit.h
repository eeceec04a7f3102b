// The window toolkit the plug-in's windows are written against. Backends:
// GTK (real windows on a desktop; a module built for GTK2 and one for GTK3,
// loaded for the GTK the process holds), "no windows" (where no window can
// be opened: every window creation fails, the caller reports it), and, in
// builds for tests and the demo only, headless (windows as objects, acted
// on by a scripted person, driven by a virtual clock). Which one runs is
// chosen at run time, see toolkit().
//
// Frames are (x, y, width, height) in points with the origin at the
// bottom-left corner of the parent and y growing upwards; a window's content
// rectangle is in screen coordinates with the origin at the bottom-left
// corner of the main screen. The backend converts to its own coordinates.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <string>

namespace webatm::ui {

struct Rect {
    double x = 0;
    double y = 0;
    double width = 0;
    double height = 0;
    friend bool operator==(const Rect&, const Rect&) = default;
};

enum class WindowStyle {
    TitledOnly,   // a title bar without close, minimise or resize controls
    Borderless,   // no frame, non-opaque, fully transparent background
};

enum class TextColor { Default, Red };

// Every control has a frame and a name. The name identifies the control for
// the headless person and for accessibility tools; it is never shown.
class Control {
public:
    virtual ~Control() = default;
    virtual void setName(const std::string& name) = 0;
    virtual void setEnabled(bool enabled) = 0;
};

// A text control. Starts with a bezel, the default background, no plain
// border, editable, selectable and enabled; a line break starts a new line.
class TextControl : public Control {
public:
    virtual void setText(const std::string& text) = 0;
    virtual void setFont(const std::string& family, double points) = 0;
    virtual void setTextColor(TextColor color) = 0;
    virtual void setBezeled(bool on) = 0;
    virtual void setDrawsBackground(bool on) = 0;
    virtual void setBordered(bool on) = 0;
    virtual void setEditable(bool on) = 0;
    virtual void setSelectable(bool on) = 0;
};

// A push button; its handler runs on a click while the button is enabled.
class Button : public Control {
public:
    virtual void setTitle(const std::string& caption) = 0;
    virtual void setFrame(const Rect& frame) = 0;
    virtual void setHandler(std::function<void()> onClick) = 0;
};

// A group box drawn around other controls.
class GroupBox : public Control {
public:
    virtual void setGrooveBorder() = 0;
    virtual void setTitlePositionTop() = 0;
    virtual void setTitle(const std::string& title) = 0;
};

// A masked entry for a PIN. It takes decimal digits only (anything else
// typed or pasted is dropped), at most setMaxDigits of them, and shows each
// as a dot; nothing of it can be copied out. The digits leave it only
// through takeDigits, which wipes them from the control's memory.
class PinField : public Control {
public:
    virtual void setMaxDigits(std::size_t maxDigits) = 0;
    // Runs when the person presses Enter in the field.
    virtual void setActivateHandler(std::function<void()> onEnter) = 0;
    // The keyboard goes to this field.
    virtual void focus() = 0;
    virtual std::size_t digitCount() const = 0;
    // Copies at most `capacity` digits into `out` and empties the field,
    // wiping what it held; the number copied.
    virtual std::size_t takeDigits(char* out, std::size_t capacity) = 0;
};

// A window with its content view. Controls are created in the content view
// and added to it at once; a control added later lies above the earlier
// ones. The window owns its controls.
class Window {
public:
    virtual ~Window() = default;
    virtual void setName(const std::string& name) = 0;
    virtual TextControl& addTextControl(const Rect& frame) = 0;
    virtual Button& addButton(const Rect& frame) = 0;
    virtual GroupBox& addGroupBox(const Rect& frame) = 0;
    virtual PinField& addPinField(const Rect& frame) = 0;
    // While the window runs modally the whole keyboard goes to it alone
    // (the desktop's other windows get no key), for a window that asks for
    // a PIN.
    virtual void takeKeyboard() = 0;
    // Mouse movements over the window are reported to the handler once
    // accepted.
    virtual void setMouseMovedHandler(std::function<void()> onMove) = 0;
    virtual void setAcceptsMouseMovedEvents(bool on) = 0;
    virtual void hide() = 0;
};

// A repeating timer of the modal run (it fires while a modal run is active).
class Timer {
public:
    virtual ~Timer() = default;
    // Runs the callback once, now.
    virtual void fire() = 0;
    // Stops the timer; it never fires again.
    virtual void invalidate() = 0;
    virtual bool isValid() const = 0;
};

// A watch on a file descriptor, served by the toolkit's event loop; the
// watch ends when this object is destroyed.
class InputWatch {
public:
    virtual ~InputWatch() = default;
};

// Raised whenever this interface changes: a module built for another
// version is not used.
inline constexpr unsigned kToolkitInterfaceVersion = 3;

class Toolkit {
public:
    virtual ~Toolkit() = default;
    // nullptr when no window can be opened here (no display).
    virtual std::unique_ptr<Window> createWindow(const Rect& contentRect, WindowStyle style,
                                                 const std::string& title) = 0;
    // Shows the window and runs it modally in a nested event loop on the
    // calling thread until stopModal or abortModal; returns afterwards. A run
    // ended before it began returns at once.
    virtual void runModal(Window& window) = 0;
    // End the current modal run of the window; takes effect when the running
    // handler (button or timer callback) returns.
    virtual void stopModal(Window& window) = 0;
    virtual void abortModal(Window& window) = 0;
    virtual std::unique_ptr<Timer> scheduleRepeatingTimer(double intervalSeconds,
                                                          std::function<void()> onTick) = 0;
    // A modal alert: header, body shown verbatim, one button "OK".
    virtual void alert(const std::string& header, const std::string& body) = 0;
    // Pauses the calling thread (through the virtual clock when headless).
    virtual void sleepSeconds(unsigned seconds) = 0;

    // Calls the handler whenever the descriptor is readable, hung up or in
    // error: during every modal run and alert, and in serveEvents. The
    // handler may be called again from inside itself when it opens a window
    // (a second request arriving while the first one runs); it must read
    // what is there, or end the watch, or it is called again at once.
    virtual std::unique_ptr<InputWatch> watchInput(int fd, std::function<void()> onReadableOrHangup) = 0;
    // The idle state between windows: serves the input watches (and the
    // toolkit's own events, so a window just closed leaves the screen) until
    // stopServing (or abortAllModalRuns) is called, also from a handler, or
    // timeoutMs has passed (-1: without limit).
    virtual void serveEvents(int timeoutMs) = 0;
    virtual void stopServing() = 0;
    // For a process that is ending (its input closed in the middle of a
    // window): ends every running modal run as abortModal would, every open
    // alert as if "OK" were pressed, and serveEvents; from then on every
    // modal run, alert and serveEvents returns at once.
    virtual void abortAllModalRuns() = 0;
};

enum class Backend { Gtk, Headless, NoWindows };

// The toolkit of this process, chosen on first use:
//   WEBATM_TOOLKIT=headless  -> headless (builds for tests and the demo only);
//   otherwise                -> GTK, the module for the GTK the process holds
//                               (GTK2 or GTK3; GTK3 when it holds none), when
//                               a display is named and the module loads and
//                               opens it; else no windows.
Toolkit& toolkit();
Backend activeBackend();
// Forces a backend before or after first use (tests). The chosen backend is
// returned: Gtk gives no windows where it cannot start, Headless gives no
// windows in a build without it.
Backend selectBackend(Backend wanted);
// Where the GTK modules are looked for, before the GTK backend is first
// chosen. By default the folder "webatm" beside the folder of the binary
// that holds this code (PREFIX/plugins/libnpwebatm.so -> PREFIX/webatm/).
void useModuleFolder(std::string folder);

}  // namespace webatm::ui
