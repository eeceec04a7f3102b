// The end of a card session, for every face of the plug-in: the PIN does
// not outlive the session that used it, and nothing of PC/SC is left held
// when the plug-in or the host goes away.
#pragma once

namespace webatm {

// Clears every byte of Pin, baBuf, the PIN typed in the PIN window and the
// command buffer that carried a PIN block to the card.
void wipePinData();

// Lets the card go as it is (SCARD_LEAVE_CARD), releases the PC/SC context,
// forgets both handles and wipes the PIN data. For the unloading of the
// plug-in and the end of the native host; safe to call with nothing held.
void releaseCardSession();

}  // namespace webatm
