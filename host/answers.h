// The answers the host writes, as message bodies (docs/native-messaging.md).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "host/error_codes.h"
#include "host/property_values.h"

namespace webatm::native {

inline constexpr int64_t kProtocolVersion = 1;

std::string helloAnswer(int64_t id, bool allowed, const PropertyValues& readable);
std::string getAnswer(int64_t id, const PropertyValue& value);
std::string setAnswer(int64_t id, const PropertyValues& changed);
std::string callAnswer(int64_t id, int64_t result, const PropertyValues& changed);
// watching: the watch knows every reader's state, so changes from now on come.
std::string watchAnswer(int64_t id, bool watching);
// id is nothing when the request had none that could be read.
std::string errorAnswer(std::optional<int64_t> id, ErrorCode code, std::string_view message);

// The host's own version, as the hello answer gives it.
std::string_view hostVersion();

}  // namespace webatm::native
