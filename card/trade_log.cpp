// The card's transaction log: FiscListTradeLog (file 1080, records 1 to 10).
#include "card/card_state.h"
#include "card/file_commands.h"
#include "card/hex.h"
#include "card/operations.h"
#include "card/result_codes.h"

namespace webatm {

void card_FiscListTradeLog(int64_t* result) {
    *result = readRecords("1080", kTradeLogFields, [](int record) {
        // The whole record without its status word; a record of more than
        // 127 bytes is cut to the field's 255 characters.
        g_card.tradeLog[record - 1] = ByteToStr(g_card.RecvLength - 2, g_card.RecvBuffer);
    });
}

}  // namespace webatm
