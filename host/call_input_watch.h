// The host's input while a method call runs: the toolkit's event loop
// serves it during every window and alert of the call, so a request that
// arrives then is read, and the input's end ends the windows at once.
#pragma once

#include <functional>
#include <memory>

namespace webatm::native {

class CallInputWatch {
public:
    // onInput runs whenever the input is readable or hung up while a
    // window or alert is open.
    CallInputWatch(int input, std::function<void()> onInput);
    ~CallInputWatch();
    CallInputWatch(const CallInputWatch&) = delete;
    CallInputWatch& operator=(const CallInputWatch&) = delete;

    // Closes the open window and lets none open any more: the running call
    // ends soon, as if the person had walked away.
    static void endAllWindows();

private:
    struct Watch;
    std::unique_ptr<Watch> watch_;
};

}  // namespace webatm::native
