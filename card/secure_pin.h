// VerifyPIN, ChangePIN and the transactions' PIN check for a page that asks
// for secure PIN entry (PinEntry 1 or 2): the PIN is typed in the card
// service's window, or on the reader's PIN pad, never given by the page.
#pragma once

#include <cstdint>

namespace webatm {

// True when PinEntry asks for anything but the page's own PIN block.
bool secureEntryChosen();

// The script methods, PinEntry not 0. VerifyPIN sends its VERIFY with the
// reference bPq as the page's does; a PIN the card accepted is kept for the
// transactions that follow. ChangePIN verifies the old PIN first and writes
// the new one only when the card accepted it.
void secureVerifyPIN(int64_t* result);
void secureChangePIN(int64_t* result);

// The internal check, PinEntry not 0: the PIN kept from the window (asked
// there first when none is kept), or once more on the PIN pad. Results as
// the internal check of the page's PIN.
int64_t secureCheckPIN();

}  // namespace webatm
