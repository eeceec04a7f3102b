// webatm-pcsc-wait: waits until pcscd answers and shows the readers (and card
// states) that a test needs, or tells whether a pcscd is answering at all.
//
//   webatm-pcsc-wait --service-running
//       exit 0 when a pcscd answers now, 1 when none does
//   webatm-pcsc-wait [--timeout SECONDS] [--reader NAME]... [--present NAME]...
//                    [--absent NAME]...
//       exit 0 once every reader named is listed, with a card in each
//       --present reader and none in each --absent reader; 1 at the time-out
#include <winscard.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace {

struct Wanted {
    std::vector<std::string> listed;
    std::vector<std::string> present;
    std::vector<std::string> absent;
};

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

// 1: card present, 0: reader empty, -1: unknown.
int cardPresent(SCARDCONTEXT context, const std::string& reader) {
    SCARD_READERSTATE state{};
    state.szReader = reader.c_str();
    state.dwCurrentState = SCARD_STATE_UNAWARE;
    if (SCardGetStatusChange(context, 0, &state, 1) != SCARD_S_SUCCESS) return -1;
    if (state.dwEventState & SCARD_STATE_PRESENT) return 1;
    if (state.dwEventState & SCARD_STATE_EMPTY) return 0;
    return -1;
}

bool satisfied(SCARDCONTEXT context, const Wanted& wanted, std::string& missing) {
    const std::vector<std::string> readers = listReaders(context);
    auto listed = [&](const std::string& name) {
        for (const std::string& reader : readers) {
            if (reader == name) return true;
        }
        return false;
    };
    for (const auto& name : wanted.listed) {
        if (!listed(name)) return missing = "reader \"" + name + "\" not listed", false;
    }
    for (const auto& name : wanted.present) {
        if (cardPresent(context, name) != 1) return missing = "no card in \"" + name + "\"", false;
    }
    for (const auto& name : wanted.absent) {
        if (cardPresent(context, name) != 0) return missing = "a card in \"" + name + "\"", false;
    }
    return true;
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
            const bool done = satisfied(context, wanted, missing);
            SCardReleaseContext(context);
            if (done) return 0;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    std::fprintf(stderr, "webatm-pcsc-wait: gave up after %.1f s: %s\n", timeoutSeconds, missing.c_str());
    return 1;
}
