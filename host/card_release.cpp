#include "host/card_release.h"

#include <winscard.h>

#include "card/card_state.h"
#include "card/pcsc_call.h"

namespace webatm::native {

void releaseCardAtEnd() {
    if (g_card.hCard != 0) pcsc::disconnect(g_card.hCard, SCARD_LEAVE_CARD);
    g_card.hCard = 0;
    if (g_card.hContext != 0) pcsc::releaseContext(g_card.hContext);
    g_card.hContext = 0;
}

}  // namespace webatm::native
