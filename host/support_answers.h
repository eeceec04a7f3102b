// The answers of the requests for the extension's own page: the self-check
// and the support trace's wish (docs/native-messaging.md, "The extension's
// page").
#pragma once

#include <cstdint>

#include "host/request.h"
#include "host/session.h"

namespace webatm::native {

Answer checkAnswer(int64_t id);
Answer traceAnswer(int64_t id, const TraceRequest& request);

}  // namespace webatm::native
