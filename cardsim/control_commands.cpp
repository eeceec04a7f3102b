#include "cardsim/control_commands.h"

#include <charconv>

namespace cardsim {

namespace {

std::string_view trim(std::string_view text) {
    const auto first = text.find_first_not_of(" \t");
    if (first == std::string_view::npos) return {};
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

ControlOutcome insertCard(CardSlot& slot, std::string_view profilePath) {
    if (slot.present()) return {"error a card is already in the reader; pull it first"};
    if (profilePath.empty()) {
        slot.insert();
        return {"ok"};
    }
    std::string error;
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
    if (argument.empty() || failure != std::errc{} || end != argument.data() + argument.size()) {
        return {"error pull-after takes a number of exchanges or off"};
    }
    slot.pullAfter(n);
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
