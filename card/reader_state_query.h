// The status query on the shared reader-state record, used by
// CheckCardInsert and GetCardStatus.
#pragma once

#include <winscard.h>

#include <cstdint>

namespace webatm {

// Points ReaderState at the chosen reader baReaderName, with no user data
// and the current state SCARD_STATE_UNAWARE (and, with resetEventState, the
// event state SCARD_STATE_CHANGED), and asks PC/SC for that one reader.
// Gives the call's status.
int32_t queryReaderState(DWORD timeoutMs, bool resetEventState);

}  // namespace webatm
