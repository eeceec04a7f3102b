// The end a browser asks for by a signal (SIGTERM after closing the pipes,
// SIGINT, SIGHUP): the host then ends as when its input closes, letting the
// card go and releasing the context, instead of dying with them held.
#pragma once

#include <poll.h>

namespace webatm::native {

// Installs the handlers and holds the signals back everywhere but in
// waitForInput, so none cuts into a card exchange or a window.
void catchTerminationSignals();

// A descriptor that is readable while such a signal is held back, for an
// event loop that waits elsewhere than in waitForInput; -1 when none can be
// made. takeTerminationSignals then takes them: terminationRequested()
// becomes true.
int terminationSignalDescriptor();
void takeTerminationSignals(int descriptor);

// Whether such a signal came.
bool terminationRequested();

// poll on one descriptor (timeout in milliseconds, -1 for none) that a
// termination signal ends early: -1 with errno EINTR then.
int waitForInput(pollfd& watched, int timeoutMilliseconds);

}  // namespace webatm::native
