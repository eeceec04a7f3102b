/*
 * Cuts the script at ';' into items and each item at its first '=' into a kind and a body, which
 * goes to the parser of that kind. The pieces are views into the caller's string; only profiles
 * and PIN texts are copied out. The first unreadable piece ends the whole parse, with the entries
 * made so far still in the result, so a caller should parse into a scratch object as
 * Person::loadScript does.
 */
#include "ui/headless/person_script.h"

#include <charconv>
#include <map>
#include <string_view>

namespace webatm::ui::headless {
namespace {

// Keeps empty parts: "a,,b" gives "a", "" and "b", and an empty text gives one empty part. The
// views live only as long as the text behind them.
std::vector<std::string_view> split(std::string_view text, char separator) {
    std::vector<std::string_view> parts;
    while (true) {
        std::size_t at = text.find(separator);
        parts.push_back(text.substr(0, at));
        if (at == std::string_view::npos) return parts;
        text.remove_prefix(at + 1);
    }
}

std::string_view trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
    return s;
}

bool parseConfirm(std::string_view actions, std::vector<ConfirmAction>& out) {
    static const std::map<std::string_view, ConfirmAction> kActions = {
        {"confirm", ConfirmAction::ClickConfirm}, {"cancel", ConfirmAction::ClickCancel},
        {"decoy1", ConfirmAction::ClickDecoy1},   {"decoy2", ConfirmAction::ClickDecoy2},
        {"move", ConfirmAction::MoveMouse},
    };
    // An empty word is not in the map, so "confirm=" and a trailing comma are both refused.
    for (std::string_view word : split(actions, ',')) {
        auto it = kActions.find(trim(word));
        if (it == kActions.end()) return false;
        out.push_back(it->second);
    }
    return true;
}

// <move>@<tick>, the move being pull or insert; insert@<tick>:<profile path>
// puts another card in.
bool parseCardStep(std::string_view item, CardStep& step) {
    item = trim(item);
    // For "insert@6:/x", what is "insert", rest is "6:/x", tick is "6" and the profile becomes
    // "/x". Only the first '@' and the first ':' after it divide, so a profile may contain more of
    // them, but no ',' or ';', which were split on earlier.
    std::size_t at = item.find('@');
    if (at == std::string_view::npos) return false;
    std::string_view what = item.substr(0, at);
    std::string_view rest = item.substr(at + 1);
    std::size_t colon = rest.find(':');
    std::string_view tick = rest.substr(0, colon);
    auto [end, ec] = std::from_chars(tick.data(), tick.data() + tick.size(), step.beforeTick);
    // The end check refuses trailing text such as "3s"; an empty or overflowing number shows up in
    // ec.
    if (ec != std::errc() || end != tick.data() + tick.size() || step.beforeTick < 0) return false;
    if (what == "pull" && colon == std::string_view::npos) {
        step.move = CardMove::Pull;
    } else if (what == "insert" && colon == std::string_view::npos) {
        step.move = CardMove::Insert;
    } else if (what == "insert" && colon + 1 < rest.size()) {
        // A colon surely exists here, since the branch above took the case without one.
        // "insert@6:" and "pull@3:/x" fall through to the refusal.
        step.move = CardMove::InsertOther;
        step.profile = std::string(rest.substr(colon + 1));
    } else {
        return false;
    }
    return true;
}

bool parseCountdown(std::string_view steps, std::vector<CardStep>& out) {
    // No steps are added, but the caller has already made the empty entry, so "never" still uses
    // up one countdown window's turn.
    if (trim(steps) == "never") return true;
    for (std::string_view item : split(steps, ',')) {
        CardStep step;
        if (!parseCardStep(item, step)) return false;
        // Person::Backstage::beforeTick stops at the first step not yet due, so a step out of
        // order would be held back. Equal ticks are allowed.
        if (!out.empty() && step.beforeTick < out.back().beforeTick) return false;
        out.push_back(std::move(step));
    }
    return true;
}

// The texts are typed as they stand: a letter among them is a key the
// field drops, which is worth scripting too.
bool parsePin(std::string_view body, PinScript& out) {
    body = trim(body);
    if (body == "cancel") {
        out.end = PinScript::End::Cancel;
    } else if (body == "never") {
        out.end = PinScript::End::Nothing;
    } else {
        // The end stays at its default, Ok. "pin=" gives one empty text followed by OK.
        for (std::string_view text : split(body, '/')) out.fields.emplace_back(text);
        if (out.fields.size() > 3) return false;
    }
    return true;
}

}  // namespace

bool parsePersonScript(const std::string& script, ParsedScript& out) {
    for (std::string_view item : split(script, ';')) {
        item = trim(item);
        // Lets a script end in ';' or be empty altogether.
        if (item.empty()) continue;
        std::size_t eq = item.find('=');
        if (eq == std::string_view::npos) return false;
        std::string_view kind = trim(item.substr(0, eq));
        std::string_view body = item.substr(eq + 1);
        if (kind == "confirm") {
            if (!parseConfirm(body, out.confirm.emplace_back())) return false;
        } else if (kind == "pin") {
            if (!parsePin(body, out.pin.emplace_back())) return false;
        } else if (kind == "countdown") {
            if (!parseCountdown(body, out.countdown.emplace_back())) return false;
        } else {
            return false;
        }
    }
    return true;
}

}  // namespace webatm::ui::headless
