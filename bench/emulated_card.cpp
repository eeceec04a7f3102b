// Runs the harness script (see emulated_card.h). The script is started
// straight from this process, not through a shell, because it watches its
// parent and stops pcscd when that parent ends.
#include "bench/emulated_card.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "cardsim/control_client.h"
#include "e2e/harness_config.h"
#include "tests/e2e/harness/virtual_reader.h"

namespace webatm::bench {
namespace {

bool RunHarness(std::vector<std::string> arguments) {
    arguments.insert(arguments.begin(), WEBATM_E2E_HARNESS);
    std::vector<char*> argv;
    for (std::string& argument : arguments) argv.push_back(argument.data());
    argv.push_back(nullptr);
    std::fflush(nullptr);
    const pid_t child = fork();
    if (child < 0) return false;
    if (child == 0) {
        execv(argv[0], argv.data());
        std::perror("emulated card: cannot run the harness");
        _exit(127);
    }
    int status = 0;
    if (waitpid(child, &status, 0) != child) return false;
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// The card program built with the benchmark, unless WEBATM_BENCH_CARD_PROGRAM
// names another build of it (to compare card programs).
std::string CardProgram() {
    const char* other = std::getenv("WEBATM_BENCH_CARD_PROGRAM");
    return other && *other ? other : WEBATM_CARDSIM_PROGRAM;
}

}  // namespace

EmulatedCard::EmulatedCard() {
    started_ = RunHarness({"start", "--dir", WEBATM_E2E_DIR, "--cardsim", CardProgram(), "--wait-tool",
                           WEBATM_PCSC_WAIT_PROGRAM, "--profile", std::string(e2e::config::kProfileDir) + "/default.card",
                           "--port", WEBATM_E2E_PORT});
}

EmulatedCard::~EmulatedCard() {
    if (started_) RunHarness({"stop", "--dir", WEBATM_E2E_DIR});
}

const char* EmulatedCard::reader() const { return e2e::config::kCardReader; }

const char* EmulatedCard::spareReader() const { return e2e::config::kSpareReader; }

bool EmulatedCard::insertSecondCard() const {
    const std::string profile = std::string(e2e::config::kProfileDir) + "/default.card";
    return started_ && cardsim::ControlClient(std::string(WEBATM_E2E_DIR) + "/card1.sock").insert(profile) &&
           e2e::waitForCard(spareReader(), true);
}

}  // namespace webatm::bench
