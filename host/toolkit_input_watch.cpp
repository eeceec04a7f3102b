/*
 * Ties the host's descriptors to the window toolkit's event loop: the watches live as long as the
 * object, while serving and stopping go to the shared toolkit.
 */
#include "host/toolkit_input_watch.h"

#include "ui/toolkit.h"

namespace webatm::native {

struct ToolkitInputWatch::Watch {
    std::unique_ptr<ui::InputWatch> input;
    std::unique_ptr<ui::InputWatch> signals;
};

ToolkitInputWatch::ToolkitInputWatch(int input, int signals, std::function<void()> onInput,
                                     std::function<void()> onSignal)
    : watch_(std::make_unique<Watch>()) {
    ui::Toolkit& kit = ui::toolkit();
    watch_->input = kit.watchInput(input, std::move(onInput));
    if (signals >= 0) watch_->signals = kit.watchInput(signals, std::move(onSignal));
}

// Defined here because unique_ptr can delete a Watch only where its type is complete.
ToolkitInputWatch::~ToolkitInputWatch() = default;

void ToolkitInputWatch::serve(int timeoutMs) { ui::toolkit().serveEvents(timeoutMs); }

void ToolkitInputWatch::stopServing() { ui::toolkit().stopServing(); }

void ToolkitInputWatch::endAllWindows() { ui::toolkit().abortAllModalRuns(); }

}  // namespace webatm::native
