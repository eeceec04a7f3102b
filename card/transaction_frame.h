// The one procedure behind the five card transactions. What differs between
// them is data, in transaction_layouts.h.
#pragma once

#include <cstdint>

#include "card/transaction_layouts.h"

namespace webatm {

// Runs a transaction and writes its result into *result:
//  1. the PIN form check (1018) and the PIN verification (a refused PIN
//     gives 0 with uiSW12 1003);
//  2. the pull-and-reinsert check, if the layout asks for it and the reader
//     is not exempt (2002 gives 1015; 2001, 2010, 2011 go to uiSW12);
//  3. the length checks of the inputs ahead of the account, if the layout
//     checks them before the card is read;
//  4. the accounts read from the card and the outgoing account chosen by
//     curAccntIndex into Account;
//  5. PCode, if the layout sets it before the checks;
//  6. the remaining length checks, in message order;
//  7. the confirmation window, if the layout asks for it (refused: 1015);
//  8. the TAC command (a failed exchange gives its PC/SC status), the
//     response into ICC, TACLen and TAC, PCode if the layout sets it after a
//     response with data; then result 0 and the MAC into OptionData1.
// A length check that fails gives -1001 with its number in uiSW12.
void runTransaction(const TransactionLayout& layout, int64_t* result);

// The form the PIN block in Pin must have: its first "F" at position 6 to
// 12, that is 6 to 12 PIN characters before the fill.
bool pinHasTransactionForm();

}  // namespace webatm
