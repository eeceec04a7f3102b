// Running a script method for a page, whichever face the page came through.
#pragma once

#include <cstdint>
#include <string_view>

#include "service/method_table.h"

namespace webatm {

enum class CallOutcome : uint8_t {
    Ran,           // result holds the method's result code
    NotCallable,   // no such method, or GetStatus, which has no operation
    Busy,          // another method is running (see call_guard.h); nothing was touched
};

struct MethodCall {
    CallOutcome outcome;
    int64_t result;  // meaningful when outcome is Ran
};

// Runs the method's card operation for a page that passed the site check
// (pageAllowed) or failed it. A refused page gets 1016 and nothing reaches
// the card or the card state, except that ConnectCard keeps the outcome of
// the check, allowed or not, for SupportURL. While another method runs,
// every call is Busy and touches nothing, a refused page's included.
MethodCall callMethod(const ScriptMethod& method, bool pageAllowed);
MethodCall callMethodNamed(std::string_view name, bool pageAllowed);

}  // namespace webatm
