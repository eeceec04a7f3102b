// The host's input served by the window toolkit's event loop, once the
// toolkit is in use (from the first method call on): during every window
// and alert of a call, so a request that arrives then is read and the
// input's end ends the windows at once, and between requests, so the
// toolkit's own events are handled too (a window just closed leaves the
// screen at once, whatever the next request does).
#pragma once

#include <functional>
#include <memory>

namespace webatm::native {

class ToolkitInputWatch {
public:
    // onInput runs whenever the input is readable or hung up; onSignal
    // whenever the descriptor of held-back termination signals is readable
    // (none watched when it is -1).
    ToolkitInputWatch(int input, int signals, std::function<void()> onInput, std::function<void()> onSignal);
    ~ToolkitInputWatch();
    ToolkitInputWatch(const ToolkitInputWatch&) = delete;
    ToolkitInputWatch& operator=(const ToolkitInputWatch&) = delete;

    // The idle state between requests: serves the watches and the
    // toolkit's events until stopServing, or until timeoutMs has passed
    // (-1: without limit).
    void serve(int timeoutMs);
    void stopServing();

    // Closes the open window and lets none open any more: the running call
    // ends soon, as if the person had walked away.
    static void endAllWindows();

private:
    struct Watch;
    std::unique_ptr<Watch> watch_;
};

}  // namespace webatm::native
