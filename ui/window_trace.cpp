#include "ui/window_trace.h"

#include <string>

namespace webatm::ui {
namespace {

WindowTraceSink* g_sink = nullptr;

}  // namespace

void setWindowTraceSink(WindowTraceSink* sink) { g_sink = sink; }

void traceWindow(std::string_view window, int result) noexcept {
    if (!g_sink) return;
    try {
        g_sink->window(window, "result " + std::to_string(result));
    } catch (...) {
        // No memory for a trace line: the window's outcome stands.
    }
}

void traceAlert(std::string_view title, std::string_view text) noexcept {
    if (!g_sink) return;
    try {
        g_sink->window("alert", std::string(title) + ": " + std::string(text));
    } catch (...) {
    }
}

}  // namespace webatm::ui
