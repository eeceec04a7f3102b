/*
 * Supplies two separate random draws, one for positions and one for captions. Each first asks its
 * override, if one is set. Without it, captions come from arc4random, and positions from a seeded
 * generator or, in test toolkit builds, from a listed sequence when there is one.
 */
#include "ui/random_draws.h"

#include <stdlib.h>  // arc4random (glibc 2.36)

#include <random>
#ifdef WEBATM_TEST_TOOLKIT
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>
#endif

namespace webatm::ui {
namespace {

// Returned by reference so that the setter can replace it; an empty function means no override.
std::function<std::uint32_t()>& positionOverride() {
    static std::function<std::uint32_t()> source;
    return source;
}

std::function<std::uint32_t()>& captionOverride() {
    static std::function<std::uint32_t()> source;
    return source;
}

// Seeded once per process from the operating system's entropy.
std::uint32_t drawFromSeededGenerator() {
    static std::mt19937 generator = [] {
        std::random_device entropy;
        std::seed_seq seed{entropy(), entropy(), entropy(), entropy(),
                           entropy(), entropy(), entropy(), entropy()};
        return std::mt19937(seed);
    }();
    return static_cast<std::uint32_t>(generator());
}

#ifdef WEBATM_TEST_TOOLKIT
// The draws WEBATM_TEST_POSITIONS lists; empty when it is unset or unreadable.
const std::vector<std::uint32_t>& listedPositions() {
    // Read once, at the first draw; later changes to the variable have no effect.
    static const std::vector<std::uint32_t> listed = [] {
        std::vector<std::uint32_t> values;
        const char* text = std::getenv("WEBATM_TEST_POSITIONS");
        std::stringstream items(text ? text : "");
        for (std::string item; std::getline(items, item, ',');) {
            char* end = nullptr;
            const unsigned long value = std::strtoul(item.c_str(), &end, 10);
            // One bad item discards the whole list, so "3,x" falls back to the generator. The
            // empty check is needed because strtoul stops at the terminating zero there too.
            if (item.empty() || *end != '\0') return std::vector<std::uint32_t>{};
            values.push_back(static_cast<std::uint32_t>(value));
        }
        return values;
    }();
    return listed;
}
#endif

}  // namespace

std::uint32_t drawPosition() {
    if (positionOverride()) return positionOverride()();
#ifdef WEBATM_TEST_TOOLKIT
    if (const auto& listed = listedPositions(); !listed.empty()) {
        static std::size_t next = 0;
        // Starts over at the end: "3,7" draws 3, 7, 3, 7.
        return listed[next++ % listed.size()];
    }
#endif
    return drawFromSeededGenerator();
}

std::uint32_t drawCaption() {
    if (captionOverride()) return captionOverride()();
    return arc4random();
}

// Replaces both sources at once; passing an empty function restores the normal draw.
void setDrawSourcesForTesting(std::function<std::uint32_t()> position,
                              std::function<std::uint32_t()> caption) {
    positionOverride() = std::move(position);
    captionOverride() = std::move(caption);
}

}  // namespace webatm::ui
