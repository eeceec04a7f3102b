#include "host/secret_memory.h"

#include <sys/prctl.h>

#include <cstring>

namespace webatm::native {
namespace {

// Far more than the frames of a request and of the card's exchanges take.
constexpr std::size_t kStackWipeBytes = 64 * 1024;

}  // namespace

void keepMemoryPrivate() { ::prctl(PR_SET_DUMPABLE, 0, 0, 0, 0); }

[[gnu::noinline]] void wipeStackBelow() {
    char area[kStackWipeBytes];
    explicit_bzero(area, sizeof area);
    // The area is used, so the wipe stays.
    asm volatile("" : : "r"(area) : "memory");
}

}  // namespace webatm::native
