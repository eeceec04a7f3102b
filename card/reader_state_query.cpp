// The status query on the shared reader-state record.
#include "card/reader_state_query.h"

#include "card/card_state.h"
#include "card/pcsc_call.h"

namespace webatm {

int32_t queryReaderState(DWORD timeoutMs, bool resetEventState) {
    SCARD_READERSTATE& record = g_card.ReaderState;
    record.szReader = g_card.baReaderName.c_str();
    record.pvUserData = nullptr;
    // Unaware makes PC/SC answer at once with the reader's present state instead of waiting for a
    // change; the answer stays in g_card.ReaderState for the caller to read.
    record.dwCurrentState = SCARD_STATE_UNAWARE;
    if (resetEventState) record.dwEventState = SCARD_STATE_CHANGED;
    return pcsc::getStatusChange(g_card.hContext, timeoutMs, &record, 1);
}

}  // namespace webatm
