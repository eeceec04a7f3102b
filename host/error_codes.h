// The error codes of the protocol's error answers, each with its name on
// the wire (docs/native-messaging.md lists them with their meaning).
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

namespace webatm::native {

enum class ErrorCode : uint8_t {
    TooLong,
    Truncated,
    BadUtf8,
    BadJson,
    UnknownType,
    BadField,
    NoHello,
    UnknownName,
    BadValue,
    Refused,
    Busy,
};

struct ErrorCodeName {
    ErrorCode code;
    std::string_view name;
};

// Every code, in the order the documentation lists them.
std::span<const ErrorCodeName> errorCodeNames();

std::string_view wireName(ErrorCode code);

}  // namespace webatm::native
