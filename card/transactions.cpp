// The five card transactions: one procedure over five layouts.
#include "card/operations.h"
#include "card/transaction_frame.h"

namespace webatm {

void card_FiscCardTransfer(int64_t* result) { runTransaction(kTransfer, result); }
void card_FiscCardInquiry(int64_t* result) { runTransaction(kInquiry, result); }
void card_FiscCardTax(int64_t* result) { runTransaction(kTaxPayment, result); }
void card_FiscCardPayment(int64_t* result) { runTransaction(kBillPayment, result); }
void card_FiscCardExpense(int64_t* result) { runTransaction(kPurchase, result); }

}  // namespace webatm
