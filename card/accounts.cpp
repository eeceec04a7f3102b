// The card's own data and account lists: FiscListAccounts (file 1001) and
// FiscListImportAccounts (file 1002).
#include "card/card_state.h"
#include "card/file_commands.h"
#include "card/hex.h"
#include "card/operations.h"
#include "card/result_codes.h"

namespace webatm {

namespace {

// Where a record's field sits: from byte 2 of the record, in the response
// buffer, so that a short record's field goes on with its status bytes and
// then zero bytes.
constexpr int32_t kFieldOffset = 2;
constexpr int32_t kIssueNoLength = 8;
constexpr int32_t kRemarkLength = 30;
constexpr int32_t kAccountLength = 16;
constexpr int32_t kImportAccountLength = 24;

// Characters of the response buffer: the field ends at the first zero byte.
Text responseCharacters(int32_t length) {
    return Text(GetValues(g_card.RecvBuffer, sizeof g_card.RecvBuffer, kFieldOffset, length));
}

}  // namespace

void card_FiscListAccounts(int64_t* result) {
    *result = readRecords("1001", 2 + kAccountFields, [](int record) {
        if (record == 1) {
            g_card.issueNo = responseCharacters(kIssueNoLength);
        } else if (record == 2) {
            g_card.Remark = ByteToStr(kRemarkLength, g_card.RecvBuffer + kFieldOffset);
        } else {
            g_card.account[record - 3] = responseCharacters(kAccountLength);
        }
    });
}

void card_FiscListImportAccounts(int64_t* result) {
    *result = readRecords("1002", kAccountFields, [](int record) {
        g_card.importaccount[record - 1] = responseCharacters(kImportAccountLength);
    });
}

}  // namespace webatm
