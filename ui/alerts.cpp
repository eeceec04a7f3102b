/*
 * Forwards alerts and pauses to the toolkit, showing null strings as empty and tracing each alert
 * after it.
 */
#include "ui/alerts.h"

#include "ui/toolkit.h"
#include "ui/window_trace.h"

namespace webatm::ui {

void MessageBox(const char* text, const char* title) {
    toolkit().alert(title ? title : "", text ? text : "");
    traceAlert(title ? title : "", text ? text : "");
}

void sleepSeconds(unsigned seconds) { toolkit().sleepSeconds(seconds); }

}  // namespace webatm::ui
