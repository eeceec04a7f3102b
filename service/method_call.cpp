/*
 * Puts a call through three tests in a fixed order, an operation behind the name, no method
 * running, a page allowed, and runs the card operation only when all three pass.
 */
#include "service/method_call.h"

#include "card/operations.h"
#include "card/properties.h"
#include "card/result_codes.h"
#include "service/call_guard.h"

namespace webatm {

MethodCall callMethod(const ScriptMethod& method, bool pageAllowed) {
    if (!method.operation) return {CallOutcome::NotCallable, 0};
    if (methodRunning()) return {CallOutcome::Busy, 0};
    if (method.operation == card_ConnectCard) card_set_SupportURL_outcome(pageAllowed);
    if (!pageAllowed) return {CallOutcome::Ran, kResultSiteRefused};
    int64_t result = kResultOk;
    // Its destructor runs the waiting actions only after the return value is built, so they cannot
    // change it.
    RunningMethod running;
    method.operation(&result);
    return {CallOutcome::Ran, result};
}

MethodCall callMethodNamed(std::string_view name, bool pageAllowed) {
    const ScriptMethod* method = findMethod(name);
    if (!method) return {CallOutcome::NotCallable, 0};
    return callMethod(*method, pageAllowed);
}

}  // namespace webatm
