/*
 * Registers the input with the window toolkit and keeps the watch it returns in a private struct,
 * so the header needs no toolkit types.
 */
#include "host/call_input_watch.h"

#include "ui/toolkit.h"

namespace webatm::native {

struct CallInputWatch::Watch {
    std::unique_ptr<ui::InputWatch> toolkitWatch;
};

CallInputWatch::CallInputWatch(int input, std::function<void()> onInput)
    : watch_(std::make_unique<Watch>(Watch{ui::toolkit().watchInput(input, std::move(onInput))})) {}

// Defaulted here, where Watch is complete, because unique_ptr must see the whole type to delete
// it.
CallInputWatch::~CallInputWatch() = default;

void CallInputWatch::endAllWindows() { ui::toolkit().abortAllModalRuns(); }

}  // namespace webatm::native
