/*
 * Ties each script name to its card operation in one constant table, which is handed out whole or
 * searched by name.
 */
#include "service/method_table.h"

#include <array>

#include "card/operations.h"

namespace webatm {

namespace {

// The table lives as long as the process, so the span and the pointers given out below stay good.
// A new entry needs kMethodCount raised with it: a list that is too long does not compile, and one
// that is too short leaves null names at the end, which findMethod would compare.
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

}  // namespace

std::span<const ScriptMethod, kMethodCount> scriptMethods() { return kMethods; }

const ScriptMethod* findMethod(std::string_view name) {
    for (const ScriptMethod& method : kMethods) {
        if (name == method.name) return &method;
    }
    return nullptr;
}

}  // namespace webatm
