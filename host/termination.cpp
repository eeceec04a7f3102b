#include "host/termination.h"

#include <signal.h>

#include <cerrno>
#include <csignal>

namespace webatm::native {
namespace {

volatile std::sig_atomic_t requested = 0;
sigset_t waitMask;  // the mask while waiting: the termination signals let through

void onSignal(int) { requested = 1; }

constexpr int kSignals[] = {SIGTERM, SIGINT, SIGHUP};

}  // namespace

void catchTerminationSignals() {
    struct sigaction action {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    sigset_t held;
    sigemptyset(&held);
    for (int signal : kSignals) {
        sigaction(signal, &action, nullptr);
        sigaddset(&held, signal);
    }
    sigprocmask(SIG_BLOCK, &held, &waitMask);
    for (int signal : kSignals) sigdelset(&waitMask, signal);
}

bool terminationRequested() { return requested != 0; }

int waitForInput(pollfd& watched, int timeoutMilliseconds) {
    // A signal held back since the last wait is taken here at once.
    if (requested) {
        errno = EINTR;
        return -1;
    }
    timespec timeout{timeoutMilliseconds / 1000, (timeoutMilliseconds % 1000) * 1000000L};
    return ::ppoll(&watched, 1, timeoutMilliseconds < 0 ? nullptr : &timeout, &waitMask);
}

}  // namespace webatm::native
