// What the headless backend asks of the person while a window runs. Not for
// tests: they use person.h.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>

#include "ui/headless/person.h"

namespace webatm::ui::headless {

// One thing the person does in a window.
struct WindowAction {
    enum class Kind { Click, MoveMouse, Type } kind = Kind::Click;
    std::string control;  // the button clicked, the field typed into
    std::string text;     // the keys typed
};

struct Person::Backstage {
    // A new window: its record index in person().windows().
    static std::size_t windowCreated(Person& p, WindowRecord record);
    static WindowRecord& record(Person& p, std::size_t index);
    // The window got its name: a countdown window takes the next card script.
    static void windowNamed(Person& p, std::size_t index);
    // The next action for a window in a modal run, or nullopt when the
    // person has nothing (more) to do there.
    static std::optional<WindowAction> nextAction(Person& p, std::size_t index);
    // Card moves due before the countdown's tick.
    static void beforeTick(Person& p, int tick);
    static void alertShown(Person& p, AlertRecord alert);
};

// The control a confirm action clicks.
const char* controlNameFor(ConfirmAction action);

}  // namespace webatm::ui::headless
