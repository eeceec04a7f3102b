// One method at a time. A method may run a nested event loop (a window
// waiting for the person), and that loop can dispatch a page's timers and
// events; while it runs, no page may start another method or write a
// property, or the method would go on with values it never saw (the amount
// shown in the window is not the amount the card signs). Reads go on: they
// change nothing. What the browser itself ends inside that loop (the last
// page closed, with the PIN to go) waits for the method to return.
#pragma once

namespace webatm {

// True while a method of any page runs, in this process.
bool methodRunning();

// Runs the action now when no method runs, or else as soon as the running
// method has returned (before its result reaches the page), in the order
// given; an action already waiting waits once.
void whenNoMethodRuns(void (*action)());

// Marks a method as running for its lifetime. Not nestable: the caller
// checks methodRunning() first.
class RunningMethod {
public:
    RunningMethod();
    ~RunningMethod();
    RunningMethod(const RunningMethod&) = delete;
    RunningMethod& operator=(const RunningMethod&) = delete;
};

}  // namespace webatm
