// The trace point of the windows: each window that a method opens, with its
// outcome, and each alert with its text, handed to a sink the face installs
// (the support trace). No sink, no cost. A window never shows a PIN.
#pragma once

#include <string_view>

namespace webatm::ui {

class WindowTraceSink {
public:
    virtual ~WindowTraceSink() = default;
    // window: its name (window_names.h) or "alert"; outcome: the window's
    // result, or the alert's title and text.
    virtual void window(std::string_view window, std::string_view outcome) noexcept = 0;
};

// nullptr ends the tracing. The sink outlives its installation.
void setWindowTraceSink(WindowTraceSink* sink);

void traceWindow(std::string_view window, int result) noexcept;
void traceAlert(std::string_view title, std::string_view text) noexcept;

}  // namespace webatm::ui
