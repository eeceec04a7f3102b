// webatm-cardsim: the emulated financial card in the virtual reader of pcscd.
// It connects to the vpcd driver as the card, answers the driver, and takes
// commands (pull, insert, ...) on an optional control socket.
#include <getopt.h>
#include <poll.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "cardsim/card_slot.h"
#include "cardsim/control_commands.h"
#include "cardsim/control_server.h"

namespace {

constexpr std::chrono::milliseconds kRetryInterval{200};
// Bounds each wait, so the main loop reaches keepConnected regularly even when no socket is
// active.
constexpr int kPollTimeoutMs = 100;

volatile std::sig_atomic_t g_stopRequested = 0;

// Only sets a flag, which is all the handler needs: the main loop tests it on each pass.
void requestStop(int) { g_stopRequested = 1; }

struct Options {
    int port = 35963;
    std::string profilePath;
    std::string controlPath;
    bool absent = false;
    bool once = false;
    bool quiet = false;
    bool trace = false;
};

void printUsage() {
    std::fprintf(stderr,
                 "usage: webatm-cardsim --profile FILE [--port N] [--control SOCKET]\n"
                 "                      [--absent] [--once] [--quiet] [--trace]\n"
                 "  --port N          TCP port of the vpcd reader (default 35963)\n"
                 "  --profile FILE    the card's data (see cardsim/README.md)\n"
                 "  --control SOCKET  Unix socket taking pull/insert/messages/state/quit\n"
                 "  --absent          start with the card out of the reader\n"
                 "  --once            end when the reader closes the connection\n"
                 "  --quiet           no messages but errors\n"
                 "  --trace           write every command and response (PIN blocks hidden)\n");
}

// False means that the usage text is to be shown. That covers --help as well, which has no case of
// its own and falls to default.
bool parseOptions(int argc, char** argv, Options& options) {
    static const option kLong[] = {
        {"port", required_argument, nullptr, 'p'},  {"profile", required_argument, nullptr, 'f'},
        {"control", required_argument, nullptr, 'c'}, {"absent", no_argument, nullptr, 'a'},
        {"once", no_argument, nullptr, 'o'},        {"quiet", no_argument, nullptr, 'q'},
        {"trace", no_argument, nullptr, 't'},       {"help", no_argument, nullptr, 'h'},
        {nullptr, 0, nullptr, 0}};
    int c;
    // The empty option string allows no short options; the letters are just the values that kLong
    // returns for the long ones.
    while ((c = getopt_long(argc, argv, "", kLong, nullptr)) != -1) {
        switch (c) {
            case 'p': {
                char* end = nullptr;
                const long port = std::strtol(optarg, &end, 10);
                // Refuses an empty text, trailing characters such as "35963x", and numbers outside
                // the port range. A number too large for long comes back as LONG_MAX and fails the
                // range test too.
                if (*optarg == '\0' || *end != '\0' || port < 1 || port > 65535) return false;
                options.port = static_cast<int>(port);
                break;
            }
            case 'f': options.profilePath = optarg; break;
            case 'c': options.controlPath = optarg; break;
            case 'a': options.absent = true; break;
            case 'o': options.once = true; break;
            case 'q': options.quiet = true; break;
            case 't': options.trace = true; break;
            default: return false;
        }
    }
    // Arguments left over after the options are an error, and the profile is the one required
    // option.
    return optind == argc && !options.profilePath.empty();
}

// When disabled, gives a function that does nothing rather than an empty one, which would throw
// when called.
cardsim::CardSlot::Log printer(bool enabled) {
    if (!enabled) return [](const std::string&) {};
    return [](const std::string& text) { std::fprintf(stderr, "webatm-cardsim: %s\n", text.c_str()); };
}

}  // namespace

int main(int argc, char** argv) {
    Options options;
    if (!parseOptions(argc, argv, options)) {
        printUsage();
        return 2;
    }
    std::string error;
    std::optional<cardsim::Profile> profile = cardsim::loadProfile(options.profilePath, &error);
    if (!profile) {
        std::fprintf(stderr, "webatm-cardsim: %s\n", error.c_str());
        return 1;
    }

    struct sigaction action {};
    action.sa_handler = requestStop;  // no SA_RESTART: poll returns at once
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGINT, &action, nullptr);
    std::signal(SIGPIPE, SIG_IGN);

    cardsim::ControlServer control;
    if (!options.controlPath.empty() && !control.listen(options.controlPath, &error)) {
        std::fprintf(stderr, "webatm-cardsim: %s\n", error.c_str());
        return 1;
    }
    // The cast loses nothing, as parseOptions keeps the port within 1 to 65535. The two printers
    // are independent: --quiet together with --trace still writes the trace.
    cardsim::CardSlot slot(static_cast<std::uint16_t>(options.port), std::move(*profile),
                           !options.absent, printer(!options.quiet), printer(options.trace));

    bool quit = false;
    const cardsim::ControlServer::Handler handler = [&](std::string_view line) {
        cardsim::ControlOutcome outcome = cardsim::runControlCommand(slot, line);
        // Once set, quit stays set, even if a later command in the same service call does not ask
        // for it. The loop tests it only after that call, so the reply is still handed back first.
        quit = quit || outcome.quit;
        return outcome.reply;
    };
    while (!quit && !g_stopRequested) {
        // Rebuilt on every pass, because the link and the clients come and go.
        std::vector<pollfd> fds;
        // The link must be added first: the test after poll takes fds.front() to be the link
        // whenever the slot is connected.
        if (slot.connected()) fds.push_back({slot.linkFd(), POLLIN, 0});
        control.addPollFds(fds);
        const int ready = ::poll(fds.data(), fds.size(), kPollTimeoutMs);
        // After a failed poll the revents fields say nothing, so no socket is serviced on this
        // pass.
        if (ready < 0) continue;  // a signal; the loop condition decides
        // Any event counts, not just POLLIN, since poll also reports hang-ups and errors that were
        // not asked for. The order matters: connected() guards front(), and serviceLink runs with
        // or without --once, which only decides whether its false ends the program.
        if (slot.connected() && fds.front().revents != 0 && !slot.serviceLink() && options.once) break;
        control.service(fds, handler);
        // Also runs when poll timed out, so a lost link is looked after without any socket
        // activity.
        slot.keepConnected(kRetryInterval);
    }
    return 0;
}
