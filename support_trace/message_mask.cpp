/*
 * Rewrites host messages for the trace with the secret values starred out. A request for a secret
 * property leaves its id in secretIds_, and the answer with that id is masked by it, so requests
 * must pass through the same MessageMask before their answers.
 */
#include "support_trace/message_mask.h"

#include <array>
#include <nlohmann/json.hpp>

namespace webatm::support {
namespace {

// Ordered: the trace shows each message as it was sent.
using json = nlohmann::ordered_json;

constexpr std::array<std::string_view, 2> kSecretProperties = {"Pin", "baBuf"};

// A string keeps its length in bytes, so "1234" becomes "****"; any other value becomes a single
// star, and null stays null.
void mask(json& value) {
    if (value.is_string()) value = std::string(value.get_ref<const std::string&>().size(), '*');
    else if (!value.is_null()) value = "*";
}

// Every member named after a secret property, at any depth.
void maskSecretMembers(json& value) {
    if (!value.is_object() && !value.is_array()) return;
    for (auto it = value.begin(); it != value.end(); ++it) {
        // The object test must come first: key() throws on an array's iterator.
        if (value.is_object() && isSecretProperty(it.key())) mask(it.value());
        else maskSecretMembers(it.value());
    }
}

// Text that cannot be parsed cannot be masked either, so only its size is told.
std::string notJson(std::string_view text) { return "<" + std::to_string(text.size()) + " bytes, no JSON object>"; }

}  // namespace

bool isSecretProperty(std::string_view name) {
    for (std::string_view secret : kSecretProperties) {
        if (name == secret) return true;
    }
    return false;
}

std::string MessageMask::request(std::string_view body) {
    json message = json::parse(body, nullptr, false);
    if (message.is_discarded() || !message.is_object()) return notJson(body);
    auto name = message.find("name");
    if (name != message.end() && name->is_string() && isSecretProperty(name->get_ref<const std::string&>())) {
        if (message.contains("value")) mask(message["value"]);
        auto id = message.find("id");
        if (id != message.end() && id->is_number_integer()) secretIds_.insert(id->get<long long>());
    }
    maskSecretMembers(message);
    // With indent -1 the message stays on one line, as each trace entry must.
    return message.dump(-1, '?', false, json::error_handler_t::replace);
}

std::string MessageMask::answer(std::string_view text) {
    json message = json::parse(text, nullptr, false);
    if (message.is_discarded() || !message.is_object()) return notJson(text);
    auto id = message.find("id");
    // erase both tests and forgets the id, so a later request may use the same id for a property
    // that is not secret.
    if (id != message.end() && id->is_number_integer() && secretIds_.erase(id->get<long long>()) > 0 &&
        message.contains("value")) {
        mask(message["value"]);
    }
    maskSecretMembers(message);
    return message.dump(-1, '?', false, json::error_handler_t::replace);
}

}  // namespace webatm::support
