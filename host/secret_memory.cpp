#include "host/secret_memory.h"

#include <sys/prctl.h>

#include <cstring>

namespace webatm::native {
namespace {

// Twice what the frames of a request's handling take below the request
// loop in a Debug build (under 16 KiB, measured); each KiB costs about 20 ns
// a batch of requests (docs/benchmarks.md).
constexpr std::size_t kStackWipeBytes = 32 * 1024;

}  // namespace

void keepMemoryPrivate() { ::prctl(PR_SET_DUMPABLE, 0, 0, 0, 0); }

[[gnu::noinline]] void wipeStackBelow() {
    char area[kStackWipeBytes];
    explicit_bzero(area, sizeof area);
    // The area is used, so the wipe stays.
    asm volatile("" : : "r"(area) : "memory");
}

}  // namespace webatm::native
