#include "service/call_guard.h"

namespace webatm {

namespace {

// The plug-in and the host both run every method on the one thread that
// takes the page's calls, so a plain flag is enough.
bool running = false;

}  // namespace

bool methodRunning() { return running; }

RunningMethod::RunningMethod() { running = true; }

RunningMethod::~RunningMethod() { running = false; }

}  // namespace webatm
