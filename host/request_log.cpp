/*
 * Builds one log line per request or parse error from the id, the request's kind and names checked
 * against the property and method tables. Values, origins and error messages are left out.
 */
#include "host/request_log.h"

#include "card/properties.h"
#include "service/method_table.h"

namespace webatm::native {
namespace {

// Takes a plain id as well; null marks an error found before an id could be read.
std::string idText(std::optional<int64_t> id) { return id ? std::to_string(*id) : "null"; }

// A page can send any text as a name, even a PIN, so only text that matches a table entry is
// logged.
std::string propertyName(const std::string& name) { return findProperty(name) ? name : "(no property)"; }
std::string methodName(const std::string& name) { return findMethod(name) ? name : "(no method)"; }

// std::visit needs an overload for each kind of request, so a new kind without one fails to
// compile.
struct Describer {
    std::string operator()(const HelloRequest& hello) const {
        return "hello, protocol " + std::to_string(hello.protocol);
    }
    std::string operator()(const GetRequest& get) const { return "get " + propertyName(get.name); }
    std::string operator()(const SetRequest& set) const { return "set " + propertyName(set.name); }
    std::string operator()(const CallRequest& call) const { return "call " + methodName(call.method); }
    std::string operator()(const CheckRequest&) const { return "check"; }
    std::string operator()(const TraceRequest&) const { return "trace"; }
    std::string operator()(const WatchRequest&) const { return "watch"; }
};

}  // namespace

std::string describe(const Request& request) {
    return "request " + idText(request.id) + ": " + std::visit(Describer{}, request.body);
}

std::string describe(const RequestError& error) {
    return "request " + idText(error.id) + ": " + std::string(wireName(error.code));
}

}  // namespace webatm::native
