// The random draws of the confirmation window. Button positions come from
// the operating system's entropy, so that no program can know beforehand
// where the confirm button lies; the caption's coin comes from arc4random.
#pragma once

#include <cstdint>
#include <functional>

namespace webatm::ui {

// One value for a button coordinate (used modulo the area's size).
std::uint32_t drawPosition();
// One value whose parity decides the confirm caption.
std::uint32_t drawCaption();

// Replaces the sources (empty function: back to the real one). Tests use it
// to know which positions a window draws. In builds for tests and the demo,
// WEBATM_TEST_POSITIONS=10,20,... gives the position draws of a process
// (repeated in turn), so a test clicking real windows knows where the confirm
// button lies; a Release build has no such setting.
void setDrawSourcesForTesting(std::function<std::uint32_t()> position,
                              std::function<std::uint32_t()> caption);

}  // namespace webatm::ui
