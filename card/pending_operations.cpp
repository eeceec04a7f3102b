// Card operations whose implementation has not landed yet. Each answers
// SCARD_E_UNSUPPORTED_FEATURE, never a fake success. Whoever builds an
// operation deletes its line here; the file goes once it is empty.
#include <winscard.h>

#include "card/operations.h"

namespace webatm {

namespace {
void notBuilt(int64_t* result) { *result = static_cast<int32_t>(SCARD_E_UNSUPPORTED_FEATURE); }
}  // namespace

void card_ConnectReader(int64_t* result) { notBuilt(result); }
void card_DisConnectReader(int64_t* result) { notBuilt(result); }
void card_ListReaders(int64_t* result) { notBuilt(result); }
void card_CheckCardInsert(int64_t* result) { notBuilt(result); }
void card_GetReaderStatus(int64_t* result) { notBuilt(result); }
void card_ConnectCard(int64_t* result) { notBuilt(result); }
void card_ReConnectCard(int64_t* result) { notBuilt(result); }
void card_DisConnectCard(int64_t* result) { notBuilt(result); }
void card_GetCardStatus(int64_t* result) { notBuilt(result); }
void card_FiscListAccounts(int64_t* result) { notBuilt(result); }
void card_FiscListImportAccounts(int64_t* result) { notBuilt(result); }
void card_FiscListTradeLog(int64_t* result) { notBuilt(result); }
void card_VerifyPIN(int64_t* result) { notBuilt(result); }
void card_ChangePIN(int64_t* result) { notBuilt(result); }
void card_GenRandomNumber(int64_t* result) { notBuilt(result); }
void card_AuthenServer(int64_t* result) { notBuilt(result); }
void card_FiscCardTransfer(int64_t* result) { notBuilt(result); }
void card_FiscCardInquiry(int64_t* result) { notBuilt(result); }
void card_FiscCardTax(int64_t* result) { notBuilt(result); }
void card_FiscCardPayment(int64_t* result) { notBuilt(result); }
void card_FiscCardExpense(int64_t* result) { notBuilt(result); }

}  // namespace webatm
