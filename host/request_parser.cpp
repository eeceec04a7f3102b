/*
 * Turns one message body into a typed request or into the error that answers it. parseRequest
 * checks the encoding, the JSON, the id and the type in that order, then hands the message to the
 * helper for that type, which checks its fields and copies them out. Errors are returned as
 * values, and their texts are fixed wording of the host's own.
 */
#include "host/request_parser.h"

#include <limits>
#include <nlohmann/json.hpp>
#include <string>

#include "host/utf8.h"

namespace webatm::native {
namespace {

using nlohmann::json;

RequestError error(std::optional<int64_t> id, ErrorCode code, std::string message) {
    return RequestError{id, code, std::move(message)};
}

// The library calls unsigned numbers integers too, and its parser stores non-negative ones as
// unsigned, so the first branch is for negative ones. An unsigned value must fit int64_t:
// 9223372036854775807 passes, 9223372036854775808 gives nullopt. So does 5.0, which is stored as
// floating point.
std::optional<int64_t> integerOf(const json& value) {
    if (value.is_number_integer() && !value.is_number_unsigned()) return value.get<int64_t>();
    if (value.is_number_unsigned() &&
        value.get<uint64_t>() <= static_cast<uint64_t>(std::numeric_limits<int64_t>::max())) {
        return static_cast<int64_t>(value.get<uint64_t>());
    }
    return std::nullopt;
}

// A page's number keeps the meaning a script gives it: one double.
PageValue pageValueOf(const json& value) {
    if (value.is_boolean()) return value.get<bool>();
    // Integers beyond 2^53 may round, as in a script: 9007199254740993 becomes 9007199254740992.
    if (value.is_number()) return value.get<double>();
    if (value.is_string()) return value.get<std::string>();
    return UnusableValue{};
}

// The text field `name` of the message, or nullptr when it is missing or no string.
const std::string* textField(const json& message, const char* name) {
    auto found = message.find(name);
    if (found == message.end() || !found->is_string()) return nullptr;
    // Points into the message, so it is valid only while the message lives; the callers copy the
    // text into the request.
    return found->get_ptr<const std::string*>();
}

// Used for a field that is absent as well as for one of the wrong type; it needs an id that has
// already been read.
RequestError missing(int64_t id, const char* field, const char* kind) {
    return error(id, ErrorCode::BadField, std::string("the field \"") + field + "\" must be " + kind);
}

ParsedRequest hello(int64_t id, const json& message) {
    auto protocol = message.find("protocol");
    // Only the type is checked here; whether the host speaks that protocol is decided by the
    // session.
    std::optional<int64_t> version = protocol == message.end() ? std::nullopt : integerOf(*protocol);
    if (!version) return missing(id, "protocol", "an integer");
    const std::string* origin = textField(message, "origin");
    if (!origin) return missing(id, "origin", "a string");
    return Request{id, HelloRequest{*version, *origin}};
}

ParsedRequest get(int64_t id, const json& message) {
    const std::string* name = textField(message, "name");
    if (!name) return missing(id, "name", "a string");
    return Request{id, GetRequest{*name}};
}

ParsedRequest set(int64_t id, const json& message) {
    const std::string* name = textField(message, "name");
    if (!name) return missing(id, "name", "a string");
    auto value = message.find("value");
    // Only an absent value is an error here. An explicit null is present and goes on as
    // UnusableValue, to be refused when it is written.
    if (value == message.end()) return missing(id, "value", "present");
    return Request{id, SetRequest{*name, pageValueOf(*value)}};
}

ParsedRequest call(int64_t id, const json& message) {
    const std::string* method = textField(message, "method");
    if (!method) return missing(id, "method", "a string");
    return Request{id, CallRequest{*method}};
}

ParsedRequest trace(int64_t id, const json& message) {
    auto next = message.find("next");
    // No next field means the page only asks, so nextSession stays empty; an explicit null is not
    // the same and is refused as no boolean.
    if (next == message.end()) return Request{id, TraceRequest{}};
    if (!next->is_boolean()) return missing(id, "next", "a boolean");
    return Request{id, TraceRequest{next->get<bool>()}};
}

}  // namespace

ParsedRequest parseRequest(std::string_view body) {
    // Checked before parsing, so this error and the JSON one below carry no id: none has been read
    // yet.
    if (!isValidUtf8(body)) return error(std::nullopt, ErrorCode::BadUtf8, "the message is not UTF-8");
    // Without exceptions: a parse failure gives a discarded value. The
    // library's own error text is not used, as it quotes the input.
    json message = json::parse(body, nullptr, false);
    if (message.is_discarded() || !message.is_object()) {
        return error(std::nullopt, ErrorCode::BadJson, "the message is no JSON object");
    }
    // Read before the type, so that every later error can name the request it answers.
    auto idField = message.find("id");
    std::optional<int64_t> id = idField == message.end() ? std::nullopt : integerOf(*idField);
    if (!id) return error(std::nullopt, ErrorCode::BadField, "the field \"id\" must be an integer");
    const std::string* type = textField(message, "type");
    if (!type) return missing(*id, "type", "a string");
    if (*type == "hello") return hello(*id, message);
    if (*type == "get") return get(*id, message);
    if (*type == "set") return set(*id, message);
    if (*type == "call") return call(*id, message);
    if (*type == "check") return Request{*id, CheckRequest{}};
    if (*type == "trace") return trace(*id, message);
    if (*type == "watch") return Request{*id, WatchRequest{}};
    // Reached with a valid id and a string type that matched nothing; the unknown type itself
    // isn't repeated.
    return error(*id, ErrorCode::UnknownType, "the type must be hello, get, set, call, check, trace or watch");
}

}  // namespace webatm::native
