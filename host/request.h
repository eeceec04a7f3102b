// A request from the extension as a typed value: what the message reader
// makes of a message, so nothing behind it sees JSON.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <variant>

#include "host/error_codes.h"

namespace webatm::native {

// A property value as the page sent it. Which kinds a property takes is the
// dispatcher's business; null, arrays and objects arrive as Unusable.
struct UnusableValue {
    friend bool operator==(const UnusableValue&, const UnusableValue&) = default;
};
using PageValue = std::variant<UnusableValue, bool, double, std::string>;

struct HelloRequest {
    int64_t protocol = 0;
    std::string origin;  // the page's origin as the browser reported it
};
struct GetRequest {
    std::string name;
};
struct SetRequest {
    std::string name;
    PageValue value;
};
struct CallRequest {
    std::string method;
};
// The self-check, for the extension's own page; needs no hello.
struct CheckRequest {};
// The support trace's wish for the next session: set, cleared, or only
// asked (nothing); needs no hello.
struct TraceRequest {
    std::optional<bool> nextSession;
};

// The page's wish for card and reader events (after its hello).
struct WatchRequest {};

struct Request {
    int64_t id = 0;
    std::variant<HelloRequest, GetRequest, SetRequest, CallRequest, CheckRequest, TraceRequest, WatchRequest> body;
};

// A message that is no request: answered with an error and nothing else.
// The message never repeats what the page sent (it may hold a PIN).
struct RequestError {
    std::optional<int64_t> id;
    ErrorCode code = ErrorCode::BadJson;
    std::string message;
};

using ParsedRequest = std::variant<Request, RequestError>;

}  // namespace webatm::native
