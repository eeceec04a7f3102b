#include "card/session_end.h"

#include "card/card_state.h"
#include "card/pcsc_call.h"
#include "card/secret_wipe.h"

namespace webatm {

void wipePinData() {
    g_card.Pin.wipe();
    g_card.baBuf.wipe();
    g_card.enteredPin.wipe();
    wipeBytes(g_card.SendBuffer, sizeof g_card.SendBuffer);
}

void releaseCardSession() {
    // A handle already let go, or a context already released, only gives
    // an error that nobody needs.
    if (g_card.hCard != 0) pcsc::disconnect(g_card.hCard, SCARD_LEAVE_CARD);
    if (g_card.hContext != 0) pcsc::releaseContext(g_card.hContext);
    g_card.hCard = 0;
    g_card.hContext = 0;
    wipePinData();
}

}  // namespace webatm
