/*
 * Answers one page's requests and keeps what the hello settled: that it took place, and whether
 * the page's origin is allowed. answer() sends each request to its handler, and property access
 * goes through lookUp(), which checks the name and then the right to use it. set() and call() take
 * a snapshot of the readable properties before and after the work and answer with the difference.
 * Each Answer pairs the message for the page with a summary for the log.
 */
#include "host/session.h"

#include "host/answers.h"
#include "host/page_value_convert.h"
#include "host/property_snapshot.h"
#include "host/support_answers.h"
#include "service/call_guard.h"
#include "service/method_call.h"
#include "service/property_access.h"
#include "service/site_check.h"

namespace webatm::native {
namespace {

std::string quoted(std::string_view name) { return "\"" + std::string(name) + "\""; }

// The log gets only the code's wire name; the message goes to the page.
Answer refusal(int64_t id, ErrorCode code, std::string message) {
    return {errorAnswer(id, code, message), std::string(wireName(code))};
}

// A property the page may use that way, or the error answer that says why not.
struct PropertyLookup {
    // Null means the refusal below is filled in and must be returned as the answer.
    const Property* property = nullptr;
    Answer refusal;
};

PropertyLookup lookUp(int64_t id, const std::string& name, bool pageAllowed, PropertyAccess access) {
    const Property* property = findProperty(name);
    // An unknown name and a forbidden one get different codes. The text after this point quotes
    // the name from the table, not the page's copy.
    if (!property) return {nullptr, refusal(id, ErrorCode::UnknownName, "no property of that name")};
    if (!usableProperty(*property, pageAllowed, access)) {
        return {nullptr,
                refusal(id, ErrorCode::Refused, "this page's origin may not use " + quoted(property->name))};
    }
    return {property, {}};
}

// The connection answers a request that comes while a method runs before it
// gets here; the core refuses one all the same.
Answer busy(int64_t id) { return refusal(id, ErrorCode::Busy, "a method is running; nothing was done"); }

std::string changedSummary(const PropertyValues& changed) {
    return std::to_string(changed.size()) + " changed";
}

}  // namespace

Answer Session::answer(const Request& request) {
    if (const auto* hello = std::get_if<HelloRequest>(&request.body)) return this->hello(request.id, *hello);
    if (std::holds_alternative<CheckRequest>(request.body)) return checkAnswer(request.id);
    if (const auto* trace = std::get_if<TraceRequest>(&request.body)) return traceAnswer(request.id, *trace);
    // Hello, check and trace are handled above this line because they must work before a greeting;
    // moving one below it would refuse it on a fresh connection.
    if (!greeted_) return refusal(request.id, ErrorCode::NoHello, "the first request must be hello");
    if (const auto* get = std::get_if<GetRequest>(&request.body)) return this->get(request.id, *get);
    if (const auto* set = std::get_if<SetRequest>(&request.body)) return this->set(request.id, *set);
    if (std::holds_alternative<WatchRequest>(request.body)) return watch(request.id);
    // Only a call is left here, so std::get can't throw. A new kind of request needs its own
    // branch above.
    return call(request.id, std::get<CallRequest>(request.body));
}

Answer Session::hello(int64_t id, const HelloRequest& request) {
    if (greeted_) return refusal(id, ErrorCode::NoHello, "this connection has had its hello");
    // A wrong protocol leaves greeted_ false, so the page may send another hello.
    if (request.protocol != kProtocolVersion) {
        return refusal(id, ErrorCode::BadField, "this host speaks protocol " + std::to_string(kProtocolVersion));
    }
    // Set for a refused origin too: the session goes on, but with the few properties such a page
    // may use.
    greeted_ = true;
    pageAllowed_ = pageAddressAllowed(request.origin);
    return {helloAnswer(id, pageAllowed_, readableProperties(pageAllowed_)),
            pageAllowed_ ? "origin allowed" : "origin refused"};
}

Answer Session::get(int64_t id, const GetRequest& request) const {
    // Unlike set(), a read isn't turned away while a method runs.
    PropertyLookup lookup = lookUp(id, request.name, pageAllowed_, PropertyAccess::Read);
    if (!lookup.property) return lookup.refusal;
    return {getAnswer(id, valueOf(*lookup.property)), "read"};
}

Answer Session::set(int64_t id, const SetRequest& request) {
    if (methodRunning()) return busy(id);
    PropertyLookup lookup = lookUp(id, request.name, pageAllowed_, PropertyAccess::Write);
    if (!lookup.property) return lookup.refusal;
    // Must come before the write, since the answer lists every readable property that differs
    // afterwards, not just the one written. Writing the value already there gives an empty list
    // unless something else moved.
    PropertyValues before = readableProperties(pageAllowed_);
    // False means nothing was written, so no second snapshot is needed.
    if (!writeProperty(*lookup.property, request.value)) {
        const char* kind = lookup.property->type == PropertyType::Integer ? "a number" : "a string";
        return refusal(id, ErrorCode::BadValue, quoted(lookup.property->name) + " takes " + kind);
    }
    PropertyValues changed = changedBetween(before, readableProperties(pageAllowed_));
    return {setAnswer(id, changed), "written, " + changedSummary(changed)};
}

Answer Session::call(int64_t id, const CallRequest& request) {
    const ScriptMethod* method = findMethod(request.method);
    // A method that is in the table but has no operation is answered like an unknown one.
    if (!method || !method->operation) {
        return refusal(id, ErrorCode::UnknownName, "no callable method of that name");
    }
    PropertyValues before = readableProperties(pageAllowed_);
    // Takes pageAllowed_ along, as this function doesn't refuse a disallowed page itself.
    MethodCall outcome = callMethod(*method, pageAllowed_);
    // Nothing ran in this case, so the first snapshot is simply dropped.
    if (outcome.outcome == CallOutcome::Busy) return busy(id);
    // The page gets the result as the plug-in hands it: a 32-bit integer.
    auto result = static_cast<int32_t>(outcome.result);
    PropertyValues changed = changedBetween(before, readableProperties(pageAllowed_));
    return {callAnswer(id, result, changed), "result " + std::to_string(result) + ", " + changedSummary(changed)};
}

Answer Session::watch(int64_t id) {
    // Tested before canWatch_, so a refused origin gets the same answer whether or not events
    // could be sent.
    if (!pageAllowed_) return refusal(id, ErrorCode::Refused, "this page's origin may not watch the readers");
    if (!canWatch_) return refusal(id, ErrorCode::Refused, "no events here");
    // False is no failure: the page still gets a watch answer, and the watch goes on getting
    // ready.
    bool watching = events_.start();
    return {watchAnswer(id, watching), watching ? "watching" : "not watching yet"};
}

}  // namespace webatm::native
