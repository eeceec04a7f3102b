// A page script read from bytes: property writes (every name, every
// variant kind, strings of any length and bytes, embedded NULs included),
// property reads, method calls and the other object callbacks, run on one
// page of the browser stand-in. The page fuzz target feeds it the fuzzer's
// input; the leak tests feed it pseudo-random bytes.
#pragma once

#include <cstddef>
#include <cstdint>

#include "fuzz/fuzz_input.h"
#include "browser/page.h"

namespace webatm::testing {

struct PageScriptCounts {
    std::size_t reads = 0;
    std::size_t writes = 0;
    std::size_t calls = 0;
    std::size_t others = 0;
    std::size_t total() const { return reads + writes + calls + others; }
};

// Runs steps until the input ends or maxSteps have run. Each read and call
// is checked as it happens (the kind of every property, no text longer
// than a field, an Int32 from every card method; for a page of another
// site no property but SupportURL, and 1016 from every card method without
// a PC/SC call); a violation aborts with its reason, which fails a test and
// is a finding for a fuzzer.
PageScriptCounts runPageScript(host::Page& page, fuzz::Input& input, std::size_t maxSteps);

}  // namespace webatm::testing
