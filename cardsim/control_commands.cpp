/*
 * Turns one text line into an action on the slot and a one-line reply that starts with "ok" or
 * "error". runControlCommand() cuts the trimmed line at its first space into verb and argument.
 * Verbs that can take an argument go to their helpers, which check it before they change the slot.
 * Ending the program is left to the caller, which learns of it from the quit flag in the outcome.
 */
#include "cardsim/control_commands.h"

#include <charconv>

namespace cardsim {

namespace {

std::string_view trim(std::string_view text) {
    const auto first = text.find_first_not_of(" \t");
    if (first == std::string_view::npos) return {};
    // For "  pull " first is 2 and the last non-blank is at 5, so 5 - 2 + 1 = 4 characters remain.
    // The result points into the caller's text and owns nothing.
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

ControlOutcome insertCard(CardSlot& slot, std::string_view profilePath) {
    if (slot.present()) return {"error a card is already in the reader; pull it first"};
    if (profilePath.empty()) {
        slot.insert();
        return {"ok"};
    }
    std::string error;
    // Loaded before the slot is touched, so a profile that fails to load leaves the previous card
    // ready to go back in.
    std::optional<Profile> profile = loadProfile(std::string(profilePath), &error);
    if (!profile) return {"error " + error};
    slot.insert(std::move(*profile));
    return {"ok"};
}

std::string hexListReply(const std::vector<Bytes>& items) {
    std::string reply = "ok";
    for (const Bytes& item : items) reply += " " + toHex(item);
    return reply;
}

ControlOutcome armPull(CardSlot& slot, std::string_view argument) {
    if (argument == "off") {
        slot.pullAfter(0);
        return {"ok"};
    }
    unsigned n = 0;
    const auto [end, failure] = std::from_chars(argument.data(), argument.data() + argument.size(), n);
    // "3x" parses as 3 with end at the x, so the end test refuses it; a number too large for
    // unsigned is reported through failure.
    if (argument.empty() || failure != std::errc{} || end != argument.data() + argument.size()) {
        return {"error pull-after takes a number of exchanges or off"};
    }
    slot.pullAfter(n);
    return {"ok"};
}

// drop-after <n> <bytes>: bytes is 0 or 1, an answer without its status word.
ControlOutcome armDrop(CardSlot& slot, std::string_view argument) {
    constexpr std::string_view kUsage = "error drop-after takes a number of exchanges and 0 or 1 answer bytes";
    const auto space = argument.find(' ');
    if (space == std::string_view::npos) return {std::string(kUsage)};
    const std::string_view count = argument.substr(0, space);
    const std::string_view bytes = trim(argument.substr(space + 1));
    unsigned n = 0;
    const auto [end, failure] = std::from_chars(count.data(), count.data() + count.size(), n);
    // A count of 0 is refused because such a drop would never fire. An armed drop is cancelled by
    // pull-after with 0 or off, which clears dropKeeps_ as well.
    if (failure != std::errc{} || end != count.data() + count.size() || n == 0) return {std::string(kUsage)};
    if (bytes != "0" && bytes != "1") return {std::string(kUsage)};
    slot.dropAfter(n, bytes == "1" ? 1 : 0);
    return {"ok"};
}

}  // namespace

ControlOutcome runControlCommand(CardSlot& slot, std::string_view line) {
    line = trim(line);
    const auto space = line.find(' ');
    const std::string_view verb = line.substr(0, space);
    const std::string_view argument =
        space == std::string_view::npos ? std::string_view{} : trim(line.substr(space + 1));

    if (verb == "insert") return insertCard(slot, argument);
    if (verb == "pull-after") return armPull(slot, argument);
    if (verb == "drop-after") return armDrop(slot, argument);
    // Has to stay below the three verbs that accept an argument and above those that do not.
    if (!argument.empty()) return {"error " + std::string(verb) + " takes no argument"};
    if (verb == "pull") {
        slot.pull();
        return {"ok"};
    }
    if (verb == "messages") return {hexListReply(slot.card().tacMessages())};
    if (verb == "headers") return {hexListReply(slot.commandHeaders())};
    if (verb == "count") return {"ok " + std::to_string(slot.commandHeaders().size())};
    if (verb == "state") return {slot.present() ? "ok present" : "ok absent"};
    if (verb == "quit") return {"ok", true};
    return {"error unknown command: " + std::string(verb)};
}

}  // namespace cardsim
