#include "plugin/script_methods.h"

#include <array>

#include "card/operations.h"
#include "card/properties.h"
#include "card/result_codes.h"
#include "plugin/boundary.h"
#include "plugin/identifier_slots.h"
#include "plugin/site_check.h"

namespace webatm {

namespace {

constexpr std::array<ScriptMethod, kMethodCount> kMethods = {{
    {"ConnectReader", card_ConnectReader},
    {"ListReaders", card_ListReaders},
    {"ConnectCard", card_ConnectCard},
    {"DisConnectReader", card_DisConnectReader},
    {"DisConnectCard", card_DisConnectCard},
    {"GetCardStatus", card_GetCardStatus},
    {"FiscListAccounts", card_FiscListAccounts},
    {"FiscListImportAccounts", card_FiscListImportAccounts},
    {"VerifyPIN", card_VerifyPIN},
    {"FiscCardInquiry", card_FiscCardInquiry},
    {"FiscCardTransfer", card_FiscCardTransfer},
    {"ChangePIN", card_ChangePIN},
    {"FiscCardTax", card_FiscCardTax},
    {"FiscCardPayment", card_FiscCardPayment},
    {"CheckCardInsert", card_CheckCardInsert},
    {"GetReaderStatus", card_GetReaderStatus},
    {"ReConnectCard", card_ReConnectCard},
    {"FiscListTradeLog", card_FiscListTradeLog},
    {"FiscCardExpense", card_FiscCardExpense},
    {"GetStatus", nullptr},
    {"GenRandomNumber", card_GenRandomNumber},
    {"AuthenServer", card_AuthenServer},
}};

IdentifierSlots<kMethodCount> methodSlots;

const ScriptMethod* methodNamed(NPIdentifier name) {
    int index = methodSlots.find(name);
    return index < 0 ? nullptr : &kMethods[static_cast<std::size_t>(index)];
}

// Every card method runs only for an object whose page passes the site
// check; ConnectCard also keeps the outcome for SupportURL.
int64_t runMethod(const ScriptMethod& method, NPObject* object) {
    int64_t result = kResultOk;
    bool allowed = objectPageAllowed(object);
    if (method.operation == card_ConnectCard) card_set_SupportURL_outcome(allowed);
    if (!allowed) return kResultSiteRefused;
    method.operation(&result);
    return result;
}

}  // namespace

std::span<const ScriptMethod, kMethodCount> scriptMethods() { return kMethods; }

void internMethodNames() {
    methodSlots.intern([](std::size_t i) { return kMethods[i].name; });
}

bool scriptableHasMethod(NPObject*, NPIdentifier name) { return methodNamed(name) != nullptr; }

bool scriptableInvoke(NPObject* object, NPIdentifier name, const NPVariant*, uint32_t,
                      NPVariant* result) {
    const ScriptMethod* method = methodNamed(name);
    if (!method || !method->operation) return false;
    return catchAtBoundary(false, [&] {
        INT32_TO_NPVARIANT(static_cast<int32_t>(runMethod(*method, object)), *result);
        return true;
    });
}

}  // namespace webatm
