// webatm-pcsc-wait: waits until pcscd answers and shows the readers (and card
// states) that a test needs, or tells whether a pcscd is answering at all.
//
//   webatm-pcsc-wait --service-running
//       exit 0 when a pcscd answers now, 1 when none does
//   webatm-pcsc-wait [--timeout SECONDS] [--reader NAME]... [--present NAME]...
//                    [--absent NAME]... [--exclusive NAME]...
//       exit 0 once every reader named is listed, with a card in each
//       --present reader and none in each --absent reader, and the card of
//       each --exclusive reader free for this program to connect to
//       exclusively (it lets it go at once); 1 at the time-out
#include <winscard.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "tests/e2e/harness/virtual_reader.h"

namespace {

struct Wanted {
    std::vector<std::string> listed;
    std::vector<std::string> present;
    std::vector<std::string> absent;
    std::vector<std::string> exclusive;
};

bool exclusivelyFree(SCARDCONTEXT context, const std::string& name) {
    SCARDHANDLE card = 0;
    DWORD protocol = 0;
    if (SCardConnect(context, name.c_str(), SCARD_SHARE_EXCLUSIVE, SCARD_PROTOCOL_T0 | SCARD_PROTOCOL_T1, &card,
                     &protocol) != SCARD_S_SUCCESS) {
        return false;
    }
    SCardDisconnect(card, SCARD_LEAVE_CARD);
    return true;
}

std::vector<std::string> listReaders(SCARDCONTEXT context) {
    DWORD length = 0;
    if (SCardListReaders(context, nullptr, nullptr, &length) != SCARD_S_SUCCESS) return {};
    std::vector<char> buffer(length + 1, '\0');
    if (SCardListReaders(context, nullptr, buffer.data(), &length) != SCARD_S_SUCCESS) return {};
    std::vector<std::string> names;
    for (const char* name = buffer.data(); *name != '\0'; name += std::strlen(name) + 1) {
        names.emplace_back(name);
    }
    return names;
}

// Empty when everything wanted holds, else what does not.
std::string unmet(SCARDCONTEXT context, const Wanted& wanted) {
    using webatm::e2e::CardPresence;
    const std::vector<std::string> readers = listReaders(context);
    for (const auto& name : wanted.listed) {
        if (std::find(readers.begin(), readers.end(), name) == readers.end()) {
            return "reader \"" + name + "\" not listed";
        }
    }
    for (const auto& name : wanted.present) {
        if (webatm::e2e::cardPresence(context, name) != CardPresence::kPresent) {
            return "no card in \"" + name + "\"";
        }
    }
    for (const auto& name : wanted.absent) {
        if (webatm::e2e::cardPresence(context, name) != CardPresence::kEmpty) {
            return "a card in \"" + name + "\"";
        }
    }
    for (const auto& name : wanted.exclusive) {
        if (!exclusivelyFree(context, name)) return "the card in \"" + name + "\" is held by another program";
    }
    return {};
}

bool serviceRunning() {
    SCARDCONTEXT context;
    if (SCardEstablishContext(SCARD_SCOPE_SYSTEM, nullptr, nullptr, &context) != SCARD_S_SUCCESS) {
        return false;
    }
    SCardReleaseContext(context);
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    Wanted wanted;
    double timeoutSeconds = 10;
    for (int i = 1; i < argc; ++i) {
        const std::string option = argv[i];
        if (option == "--service-running") return serviceRunning() ? 0 : 1;
        if (i + 1 >= argc) {
            std::fprintf(stderr, "webatm-pcsc-wait: %s needs a value\n", option.c_str());
            return 2;
        }
        const std::string value = argv[++i];
        if (option == "--timeout") {
            timeoutSeconds = std::atof(value.c_str());
        } else if (option == "--reader") {
            wanted.listed.push_back(value);
        } else if (option == "--present") {
            wanted.listed.push_back(value);
            wanted.present.push_back(value);
        } else if (option == "--absent") {
            wanted.listed.push_back(value);
            wanted.absent.push_back(value);
        } else if (option == "--exclusive") {
            wanted.listed.push_back(value);
            wanted.exclusive.push_back(value);
        } else {
            std::fprintf(stderr, "webatm-pcsc-wait: unknown option %s\n", option.c_str());
            return 2;
        }
    }

    const auto deadline = std::chrono::steady_clock::now() +
                          std::chrono::milliseconds(static_cast<long>(timeoutSeconds * 1000));
    std::string missing = "pcscd does not answer";
    while (std::chrono::steady_clock::now() < deadline) {
        SCARDCONTEXT context;
        if (SCardEstablishContext(SCARD_SCOPE_SYSTEM, nullptr, nullptr, &context) == SCARD_S_SUCCESS) {
            missing = unmet(context, wanted);
            SCardReleaseContext(context);
            if (missing.empty()) return 0;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    std::fprintf(stderr, "webatm-pcsc-wait: gave up after %.1f s: %s\n", timeoutSeconds, missing.c_str());
    return 1;
}
