// SELECT file and READ RECORD, as pieces for TransmitCommand.
#include "card/file_commands.h"

#include "card/card_state.h"
#include "card/exchange.h"

namespace webatm {

int32_t selectFile(const char* fileId) { return TransmitCommand("00", "A4", "02", "00", "02", fileId); }

int32_t readRecord(const char* recordNo) { return TransmitCommand("00", "B2", recordNo, "04", nullptr, nullptr, "00"); }

int32_t readRecords(const char* fileId, int records, void (*store)(int record)) {
    int32_t status = selectFile(fileId);
    if (status != SCARD_S_SUCCESS) return status;
    for (int record = 1; record <= records; ++record) {
        status = readRecord(recordNumberHex(record));
        // Only a failed exchange stops the loop; an error status word from the card does not.
        if (status != SCARD_S_SUCCESS) return status;
        // Two status bytes plus at least one data byte make 3.
        if (g_card.RecvLength >= 3) store(record);
    }
    return SCARD_S_SUCCESS;
}

// High digit first: 26 gives "1A". The next call on the same thread overwrites the text, so use it
// before then.
const char* recordNumberHex(int n) {
    static const char digits[] = "0123456789ABCDEF";
    thread_local char text[3];
    text[0] = digits[(n >> 4) & 0xF];
    text[1] = digits[n & 0xF];
    text[2] = '\0';
    return text;
}

}  // namespace webatm
