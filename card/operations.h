// The card operations behind the 21 callable script methods. Each takes the
// address of the call's result slot, which the caller has set to 0, and
// writes its result code there (see result_codes.h); an operation that
// writes nothing leaves the 0.
#pragma once

#include <cstdint>

namespace webatm {

// Readers.
void card_ConnectReader(int64_t* result);
void card_DisConnectReader(int64_t* result);
void card_ListReaders(int64_t* result);
void card_CheckCardInsert(int64_t* result);
void card_GetReaderStatus(int64_t* result);

// Card connection and status.
void card_ConnectCard(int64_t* result);
void card_ReConnectCard(int64_t* result);
void card_DisConnectCard(int64_t* result);
void card_GetCardStatus(int64_t* result);

// The card's files.
void card_FiscListAccounts(int64_t* result);
void card_FiscListImportAccounts(int64_t* result);
void card_FiscListTradeLog(int64_t* result);

// PIN.
void card_VerifyPIN(int64_t* result);
void card_ChangePIN(int64_t* result);

// Random number and the server's proof of the MAC key.
void card_GenRandomNumber(int64_t* result);
void card_AuthenServer(int64_t* result);

// The five transactions.
void card_FiscCardTransfer(int64_t* result);
void card_FiscCardInquiry(int64_t* result);
void card_FiscCardTax(int64_t* result);
void card_FiscCardPayment(int64_t* result);
void card_FiscCardExpense(int64_t* result);

}  // namespace webatm
