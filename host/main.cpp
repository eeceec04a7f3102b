// webatm-host: the native messaging host. The browser starts one per page
// and speaks to it over standard input and output; see
// docs/native-messaging.md.
#include <fcntl.h>
#include <unistd.h>

#include <csignal>

#include "card/session_end.h"
#include "host/connection.h"
#include "host/host_log.h"
#include "host/secret_memory.h"
#include "host/termination.h"
#include "selfcheck/command.h"

namespace {

// The protocol owns standard output: anything else that writes there (a
// library's message) would break the stream, so descriptor 1 becomes
// standard error and the protocol writes to a copy of the original.
int takeProtocolOutput() {
    int output = ::fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, 3);
    if (output < 0) return -1;
    ::dup2(STDERR_FILENO, STDOUT_FILENO);
    return output;
}

}  // namespace

int main(int argc, char** argv) {
    // Before anything holds a secret: no core dump, no other process reads it.
    webatm::native::keepMemoryPrivate();
    // The customer's or support's command; the browsers pass no such argument.
    if (auto status = webatm::selfcheck::runCommandLine(argc, argv)) return *status;
    // A browser that went away closes the pipe: writing then fails, it does not kill.
    std::signal(SIGPIPE, SIG_IGN);
    webatm::native::catchTerminationSignals();
    int output = takeProtocolOutput();
    if (output < 0) return 1;
    webatm::native::HostLog log = webatm::native::HostLog::fromEnvironment();
    log.line("started");
    int status = 0;
    try {
        webatm::native::Connection connection(STDIN_FILENO, output, log);
        connection.run();
    } catch (...) {
        // Only memory running out throws here; the card is let go all the same.
        log.line("no memory: ending");
        status = 1;
    }
    // The card is let go as it is, the context released, the PIN wiped: the
    // reader is free for the next page at once.
    webatm::releaseCardSession();
    log.line("card released, ending");
    return status;
}
