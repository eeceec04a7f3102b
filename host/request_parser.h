// The message reader: one message body in, a typed request or the error
// that answers it out. Checks, in order: UTF-8, JSON object, an integer id,
// a known type, and the fields of that type with their JSON types.
#pragma once

#include <string_view>

#include "host/request.h"

namespace webatm::native {

ParsedRequest parseRequest(std::string_view body);

}  // namespace webatm::native
