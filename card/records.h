// Reading single records of the card's files.
#pragma once

#include "card/card_state.h"

namespace webatm {

// SELECT the file and READ RECORD the record (both given as hex text,
// "1001", "02"). Yields the response from its byte 2 to its end as hex text
// (the record after its first two bytes, then the status word), the empty
// text for a response of a status word only, or "N/A" when an exchange
// failed. A record too long for the field is cut to 255 characters.
Text FiscListRecordData(const char* fileId, const char* recordNo);

}  // namespace webatm
