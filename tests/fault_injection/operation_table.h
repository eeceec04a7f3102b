// The 21 card operations by method name, for tests and fuzz targets that
// run each of them in turn.
#pragma once

#include <array>
#include <cstdint>
#include <set>
#include <string_view>
#include <vector>

#include "card/operations.h"

namespace webatm::testing {

// The function pointer matches the card_ entry points: the result comes back through the pointer.
struct NamedOperation {
    const char* name;
    void (*run)(int64_t* result);
};

// The size is fixed at 21. Dropping a row without lowering it still compiles and leaves a last
// entry with null name and null run, which a loop over the table would then call. Row order
// decides which operation operationAt gives for an index.
inline constexpr std::array<NamedOperation, 21> kOperations = {{
    {"ConnectReader", card_ConnectReader},
    {"DisConnectReader", card_DisConnectReader},
    {"ListReaders", card_ListReaders},
    {"CheckCardInsert", card_CheckCardInsert},
    {"GetReaderStatus", card_GetReaderStatus},
    {"ConnectCard", card_ConnectCard},
    {"ReConnectCard", card_ReConnectCard},
    {"DisConnectCard", card_DisConnectCard},
    {"GetCardStatus", card_GetCardStatus},
    {"FiscListAccounts", card_FiscListAccounts},
    {"FiscListImportAccounts", card_FiscListImportAccounts},
    {"FiscListTradeLog", card_FiscListTradeLog},
    {"VerifyPIN", card_VerifyPIN},
    {"ChangePIN", card_ChangePIN},
    {"GenRandomNumber", card_GenRandomNumber},
    {"AuthenServer", card_AuthenServer},
    {"FiscCardTransfer", card_FiscCardTransfer},
    {"FiscCardInquiry", card_FiscCardInquiry},
    {"FiscCardTax", card_FiscCardTax},
    {"FiscCardPayment", card_FiscCardPayment},
    {"FiscCardExpense", card_FiscCardExpense},
}};

// Wraps, so any unsigned value is a valid index: 20 gives FiscCardExpense, 21 gives ConnectReader
// again.
inline const NamedOperation& operationAt(unsigned index) { return kOperations[index % kOperations.size()]; }

// The operations that talk to the card; the others make no exchange.
inline std::vector<NamedOperation> operationsWithExchanges() {
    // Listed by exclusion: a new table row counts as talking to the card unless its name is added
    // here. string_view makes the lookup compare text, not pointers.
    const std::set<std::string_view> silent = {"ConnectReader",   "DisConnectReader", "ListReaders",
                                               "CheckCardInsert", "GetReaderStatus",  "DisConnectCard",
                                               "GetCardStatus",   "AuthenServer"};
    std::vector<NamedOperation> talking;
    for (const NamedOperation& operation : kOperations) {
        // Keeps table order; 21 rows less the 8 silent ones leave 13.
        if (!silent.contains(operation.name)) talking.push_back(operation);
    }
    return talking;
}

}  // namespace webatm::testing
