#include "ui/random_draws.h"

#include <stdlib.h>  // arc4random (glibc 2.36)

#include <random>

namespace webatm::ui {
namespace {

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

}  // namespace

std::uint32_t drawPosition() {
    if (positionOverride()) return positionOverride()();
    return drawFromSeededGenerator();
}

std::uint32_t drawCaption() {
    if (captionOverride()) return captionOverride()();
    return arc4random();
}

void setDrawSourcesForTesting(std::function<std::uint32_t()> position,
                              std::function<std::uint32_t()> caption) {
    positionOverride() = std::move(position);
    captionOverride() = std::move(caption);
}

}  // namespace webatm::ui
