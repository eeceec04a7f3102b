/*
 * Builds each answer body as compact JSON text. A success answer starts from the shared type, id
 * and ok head, gets its own fields in the order they are to appear, and is then turned into text
 * by one helper that also copes with bad UTF-8. An error answer ends in the same step but writes
 * its own head, since its ok is false and its id may be null.
 */
#include "host/answers.h"

#include <nlohmann/json.hpp>

namespace webatm::native {
namespace {

// Ordered, so an answer reads type, id, ok first.
using nlohmann::ordered_json;

ordered_json jsonOf(const PropertyValue& value) {
    // A number stays a JSON number; anything else must be the string, as std::get throws for
    // another alternative.
    if (const int32_t* number = std::get_if<int32_t>(&value)) return *number;
    return std::get<std::string>(value);
}

ordered_json objectOf(const PropertyValues& values) {
    ordered_json object = ordered_json::object();
    // Assigned by key, so a name that occurs twice keeps its first place and takes the last value.
    for (const NamedValue& entry : values) object[std::string(entry.name)] = jsonOf(entry.value);
    return object;
}

ordered_json answerHead(std::string_view type, int64_t id) {
    return ordered_json{{"type", type}, {"id", id}, {"ok", true}};
}

// Card data is bytes; a byte that is no UTF-8 goes out as U+FFFD, as a
// browser shows it, rather than failing the answer.
std::string text(const ordered_json& answer) {
    return answer.dump(-1, ' ', false, ordered_json::error_handler_t::replace);
}

}  // namespace

std::string helloAnswer(int64_t id, bool allowed, const PropertyValues& readable) {
    ordered_json answer = answerHead("hello", id);
    answer["protocol"] = kProtocolVersion;
    answer["version"] = hostVersion();
    answer["allowed"] = allowed;
    answer["properties"] = objectOf(readable);
    return text(answer);
}

std::string getAnswer(int64_t id, const PropertyValue& value) {
    ordered_json answer = answerHead("get", id);
    answer["value"] = jsonOf(value);
    return text(answer);
}

std::string setAnswer(int64_t id, const PropertyValues& changed) {
    ordered_json answer = answerHead("set", id);
    answer["changed"] = objectOf(changed);
    return text(answer);
}

std::string callAnswer(int64_t id, int64_t result, const PropertyValues& changed) {
    ordered_json answer = answerHead("call", id);
    answer["result"] = result;
    answer["changed"] = objectOf(changed);
    return text(answer);
}

std::string watchAnswer(int64_t id, bool watching) {
    ordered_json answer = answerHead("watch", id);
    answer["watching"] = watching;
    return text(answer);
}

std::string errorAnswer(std::optional<int64_t> id, ErrorCode code, std::string_view message) {
    ordered_json answer{{"type", "error"}};
    // The key is there even without an id, as null.
    answer["id"] = id ? ordered_json(*id) : ordered_json(nullptr);
    answer["ok"] = false;
    answer["error"] = ordered_json{{"code", wireName(code)}, {"message", message}};
    return text(answer);
}

std::string_view hostVersion() { return WEBATM_HOST_VERSION; }

}  // namespace webatm::native
