// The record reader (see records.h).
#include "card/records.h"

#include "card/file_commands.h"
#include "card/hex.h"

namespace webatm {

Text FiscListRecordData(const char* fileId, const char* recordNo) {
    if (selectFile(fileId) != SCARD_S_SUCCESS) return Text("N/A");
    if (readRecord(recordNo) != SCARD_S_SUCCESS) return Text("N/A");
    if (g_card.RecvLength < 3) return Text();
    // Byte 2 to the end, status word included; a longer record than the
    // field holds is cut to its 255 characters.
    return Text(ByteToStr(g_card.RecvLength - 2, g_card.RecvBuffer + 2));
}

}  // namespace webatm
