// The key socket's commands (see key_commands.h).
#include "pinpad_reader/key_commands.h"

namespace pinpad {

namespace {

const char* promptName(Prompt prompt) {
    switch (prompt) {
        case Prompt::CurrentPin: return "pin";
        case Prompt::NewPin: return "new-pin";
        case Prompt::ConfirmNewPin: return "confirm-pin";
    }
    return "pin";
}

}  // namespace

// Matches are exact, with no trimming or case folding. It may run while another thread sits in
// KeyPad::await, as KeyPad does its own locking.
std::string runKeyCommand(KeyPad& keys, std::string_view line) {
    constexpr std::string_view kType = "type ";
    if (line.starts_with(kType)) {
        const std::string_view digits = line.substr(kType.size());
        // The whole argument is checked before the first key is pressed, so "type 12a4" presses
        // nothing instead of leaving 1 and 2 queued.
        if (digits.empty() || digits.find_first_not_of("0123456789") != std::string_view::npos) {
            return "error the pad has digit keys only";
        }
        for (char digit : digits) keys.press(KeyPad::Key::Digit, digit);
        return "ok";
    }
    if (line == "ok") return keys.press(KeyPad::Key::Ok), "ok";
    if (line == "cancel") return keys.press(KeyPad::Key::Cancel), "ok";
    if (line == "timeout") return keys.press(KeyPad::Key::Timeout), "ok";
    if (line == "clear") return keys.clear(), "ok";
    // Lets a test wait until the pad really prompts, and see for which PIN, before it types.
    if (line == "state") {
        const auto prompt = keys.waitingFor();
        return prompt ? std::string("ok waiting ") + promptName(*prompt) : "ok idle";
    }
    if (line == "entries") return "ok " + std::to_string(keys.entriesEnded());
    return "error unknown command (type DIGITS, ok, cancel, timeout, clear, state, entries)";
}

}  // namespace pinpad
