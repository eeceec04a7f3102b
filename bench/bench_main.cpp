// webatm-bench-cipher: the cipher and the MAC against OpenSSL.
//
//   webatm-bench-cipher [--openssl-aes=on|off|table] [benchmark options]
//
// --openssl-aes chooses OpenSSL's AES code by its capability mask,
// OPENSSL_ia32cap. libcrypto reads the mask once, in its load-time
// constructor, before main runs; so the program sets the variable and
// starts itself again (the option removed) for the mask to take effect:
//   on     the machine's AES instructions (the hardware limit)
//   off    AES instructions and carry-less multiply masked off: OpenSSL then
//          runs its SSSE3 vector-permutation AES where SSSE3 exists
//   table  SSSE3 masked off as well: OpenSSL's table-driven code
// Without the option the environment's OPENSSL_ia32cap, if any, stays.
#include <benchmark/benchmark.h>
#include <openssl/crypto.h>

#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "bench/comparison_reporter.h"

namespace {

// CPUID(1) ECX sits in bits 32..63 of the mask: AES-NI is ECX bit 25,
// PCLMULQDQ bit 1, SSSE3 bit 9.
constexpr char kAesOff[] = "~0x200000200000000";
constexpr char kAesAndSsse3Off[] = "~0x200020200000000";

// Applies --openssl-aes to the environment and removes it from argv.
// Returns false on a bad value; sets changed when the option was given.
bool ChooseOpenSslCode(int& argc, char** argv, bool& changed) {
    constexpr char kOption[] = "--openssl-aes=";
    int kept = 1;
    bool ok = true;
    for (int i = 1; i < argc; ++i) {
        if (std::strncmp(argv[i], kOption, sizeof kOption - 1) != 0) {
            argv[kept++] = argv[i];
            continue;
        }
        const std::string value = argv[i] + sizeof kOption - 1;
        changed = true;
        if (value == "on") {
            unsetenv("OPENSSL_ia32cap");
        } else if (value == "off") {
            setenv("OPENSSL_ia32cap", kAesOff, 1);
        } else if (value == "table") {
            setenv("OPENSSL_ia32cap", kAesAndSsse3Off, 1);
        } else {
            std::fprintf(stderr, "webatm-bench-cipher: --openssl-aes takes on, off or table\n");
            ok = false;
        }
    }
    argc = kept;
    argv[argc] = nullptr;
    return ok;
}

}  // namespace

int main(int argc, char** argv) {
    bool changed = false;
    if (!ChooseOpenSslCode(argc, argv, changed)) return 2;
    if (changed) {
        execv("/proc/self/exe", argv);
        std::fprintf(stderr, "webatm-bench-cipher: cannot restart itself: %s\n", std::strerror(errno));
        return 2;
    }
    const char* mask = std::getenv("OPENSSL_ia32cap");
    benchmark::AddCustomContext("OPENSSL_ia32cap", mask ? mask : "(unset: all capabilities)");
    benchmark::AddCustomContext("OpenSSL", OpenSSL_version(OPENSSL_VERSION));
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 2;
    webatm::bench::ComparisonReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
