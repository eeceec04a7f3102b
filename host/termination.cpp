#include "host/termination.h"

#include <signal.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>

namespace webatm::native {
namespace {

volatile std::sig_atomic_t requested = 0;
sigset_t waitMask;  // the mask while waiting: the termination signals let through
sigset_t held;      // the termination signals

void onSignal(int) { requested = 1; }

constexpr int kSignals[] = {SIGTERM, SIGINT, SIGHUP};

}  // namespace

void catchTerminationSignals() {
    struct sigaction action {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    sigemptyset(&held);
    for (int signal : kSignals) {
        sigaction(signal, &action, nullptr);
        sigaddset(&held, signal);
    }
    sigprocmask(SIG_BLOCK, &held, &waitMask);
    for (int signal : kSignals) sigdelset(&waitMask, signal);
}

bool terminationRequested() { return requested != 0; }

int terminationSignalDescriptor() { return ::signalfd(-1, &held, SFD_NONBLOCK | SFD_CLOEXEC); }

void takeTerminationSignals(int descriptor) {
    signalfd_siginfo info;
    while (::read(descriptor, &info, sizeof info) == static_cast<ssize_t>(sizeof info)) requested = 1;
}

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
