// Each method name reaches the card operation of the same name.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "card/operations.h"
#include "service/method_table.h"

namespace webatm {
namespace {

using Operation = void (*)(int64_t*);

TEST(MethodTable, EachNameDispatchesToItsCardOperation) {
    const std::map<std::string, Operation> expected = {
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
    };
    std::map<std::string, Operation> table;
    for (const ScriptMethod& method : scriptMethods()) table[method.name] = method.operation;
    EXPECT_EQ(table, expected);
}

}  // namespace
}  // namespace webatm
