// Log lines for requests. A name appears only when it is a known property
// or method name, and no value ever does: what a page sent may hold a PIN.
#pragma once

#include <string>

#include "host/request.h"

namespace webatm::native {

std::string describe(const Request& request);
std::string describe(const RequestError& error);

}  // namespace webatm::native
