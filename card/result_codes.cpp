/*
 * Turns a number that a method returned, or that stands in uiSW12, into a sentence. One constant
 * table holds the rows, and its kind column says where a number may appear: the two lookups pass
 * their kinds to a shared linear search and fall back on a rule for ranges that rows cannot list,
 * while codeMeanings() hands out the whole table, Chinese texts and PC/SC names included. Nothing
 * here reads the card or changes state, so the functions need no order of calls. A number that no
 * row or rule covers comes back as nullptr, which a caller has to test before using the text.
 */
#include "card/result_codes.h"

#include <array>

namespace webatm {

namespace {

// A PC/SC code as the page gets it: the 32-bit code read as a signed number.
// The codes are pcsc-lite's (this file is built where its header is not);
// the test ReferenceDoc.PcscResultsAreTheCodesOfThePcscHeader checks them.
constexpr int64_t pcscResult(uint32_t code) { return static_cast<int32_t>(code); }

// The element count is deduced from the rows, so a new row needs no size changed, but it must be a
// CodeMeaning like the others. The groups stand in the order that codeMeanings() promises, and a
// new row belongs inside its group. PC/SC rows pass through pcscResult because the page sees the
// signed number: 0x8010000C is 2148532236 unsigned and becomes -2146435060. Those rows also fill
// the fifth field, the constant's name; in the other groups it stays nullptr, so a reader of the
// table must test it.
constexpr std::array kMeanings = {
    CodeMeaning{CodeKind::MethodResult, 0, "success",
                "成功"},
    CodeMeaning{CodeKind::MethodResult, 1,
                "CheckCardInsert: no card is present; GenRandomNumber: the card exchange failed",
                "CheckCardInsert：讀卡機中沒有卡片；GenRandomNumber：與卡片的交換失敗"},
    CodeMeaning{CodeKind::MethodResult, 1016, "the site check refused the page",
                "網站檢查拒絕了此網頁"},
    CodeMeaning{CodeKind::MethodResult, -1001,
                "the operation stopped on a condition of its own; uiSW12 says which",
                "作業因其本身的條件而中止；原因見 uiSW12"},
    CodeMeaning{CodeKind::PluginError, 1001, "the PIN is shorter than 6 or longer than 12 characters",
                "密碼短於 6 碼或長於 12 碼"},
    CodeMeaning{CodeKind::PluginError, 1002, "the PIN holds a character other than a decimal digit",
                "密碼含有數字以外的字元"},
    CodeMeaning{CodeKind::PluginError, 1003, "the card refused the PIN that opens the transaction",
                "卡片拒絕了開啟交易的密碼"},
    CodeMeaning{CodeKind::PluginError, 1004, "FdChkCode is not 8 characters long",
                "FdChkCode 不是 8 個字元"},
    CodeMeaning{CodeKind::PluginError, 1005, "the outgoing account is not 16 characters long",
                "轉出帳號不是 16 個字元"},
    CodeMeaning{CodeKind::PluginError, 1006, "DateTime is not 14 characters long",
                "DateTime 不是 14 個字元"},
    CodeMeaning{CodeKind::PluginError, 1007, "ImprtAccnt is not 16 characters long",
                "ImprtAccnt 不是 16 個字元"},
    CodeMeaning{CodeKind::PluginError, 1008, "money is not 14 characters long",
                "money 不是 14 個字元"},
    CodeMeaning{CodeKind::PluginError, 1009, "FdId is not 8 characters long",
                "FdId 不是 8 個字元"},
    CodeMeaning{CodeKind::PluginError, 1010, "PaymentType is not 5 characters long",
                "PaymentType 不是 5 個字元"},
    CodeMeaning{CodeKind::PluginError, 1011, "CancelNo is not 16 characters long",
                "CancelNo 不是 16 個字元"},
    CodeMeaning{CodeKind::PluginError, 1012, "MerchantID is not 30 characters long",
                "MerchantID 不是 30 個字元"},
    CodeMeaning{CodeKind::PluginError, 1013, "no PIN data: baBuf is empty",
                "沒有密碼資料：baBuf 是空的"},
    CodeMeaning{CodeKind::PluginError, 1014, "no PIN reference: bPq is 0",
                "沒有密碼參照：bPq 為 0"},
    CodeMeaning{CodeKind::PluginError, 1015,
                "the person abandoned the transaction (refused in the confirmation window, or did "
                "not pull and re-insert the card in time)",
                "使用者放棄了交易（在確認視窗中拒絕，或未及時拔出並重新插入卡片）"},
    CodeMeaning{CodeKind::PluginError, 1017,
                "the card answered the selection of the financial application without data",
                "卡片回應金融應用程式的選取時沒有資料"},
    CodeMeaning{CodeKind::PluginError, 1018, "the PIN in Pin is not 6 to 12 characters long",
                "Pin 中的密碼不是 6 到 12 碼"},
    CodeMeaning{CodeKind::PluginError, 1019, "the server's answer does not match",
                "伺服器的回應不符"},
    CodeMeaning{CodeKind::PluginError, 1020,
                "the person cancelled the PIN entry (the PIN window's cancel button, or the cancel key of "
                "the reader's PIN pad)",
                "使用者取消了密碼輸入（密碼視窗的取消按鈕，或讀卡機密碼鍵盤的取消鍵）"},
    CodeMeaning{CodeKind::PluginError, 1021, "no PIN was entered in time, in the PIN window or on the PIN pad",
                "未及時在密碼視窗或密碼鍵盤上輸入密碼"},
    CodeMeaning{CodeKind::PluginError, 1022, "PinEntry is not 0, 1 or 2", "PinEntry 不是 0、1 或 2"},
    CodeMeaning{CodeKind::PluginError, 1023,
                "the PIN window cannot be opened here: no display, or no window toolkit can start; no PIN "
                "was asked",
                "此處無法開啟密碼視窗：沒有顯示器，或視窗工具無法啟動；未要求輸入密碼"},
    CodeMeaning{CodeKind::PluginError, 1024, "the new PIN was not entered the same way twice on the PIN pad",
                "在密碼鍵盤上兩次輸入的新密碼不一致"},
    CodeMeaning{CodeKind::PluginError, 1025,
                "the reader's PIN pad refused the PIN entry or gave an answer that holds no status word",
                "讀卡機的密碼鍵盤拒絕了密碼輸入，或回應中沒有狀態碼"},
    CodeMeaning{CodeKind::PluginError, 2000, "the card was pulled out, re-inserted and re-identified",
                "卡片已拔出、重新插入並再次確認"},
    CodeMeaning{CodeKind::PluginError, 2001, "the pull-and-reinsert check failed to watch the reader",
                "拔插卡檢查無法監看讀卡機"},
    CodeMeaning{CodeKind::PluginError, 2002, "the countdown ran out before the card was pulled and re-inserted",
                "倒數結束前未拔出並重新插入卡片"},
    CodeMeaning{CodeKind::PluginError, 2003,
                "the window of a presence check (countdown or confirmation) cannot be opened here: no display, "
                "or no window toolkit can start; nothing was shown and nothing approved",
                "此處無法開啟在場確認的視窗（倒數或確認）：沒有顯示器，或視窗工具無法啟動；未顯示任何內容，也未核准任何事項"},
    CodeMeaning{CodeKind::PluginError, 2010,
                "after re-insertion the card could not be read, or it is not the card first inserted",
                "重新插入後無法讀取卡片，或不是原先插入的卡片"},
    CodeMeaning{CodeKind::PluginError, 2011, "the PIN does not verify on the re-inserted card",
                "重新插入的卡片上密碼驗證失敗"},
    CodeMeaning{CodeKind::StatusWord, 0x9000, "card: normal completion (90 00)",
                "卡片：正常完成（90 00）"},
    CodeMeaning{CodeKind::StatusWord, 0x6283, "card: selected file or application invalidated (62 83)",
                "卡片：選取的檔案或應用程式已失效（62 83）"},
    CodeMeaning{CodeKind::StatusWord, 0x6700, "card: wrong length (67 00)",
                "卡片：長度錯誤（67 00）"},
    CodeMeaning{CodeKind::StatusWord, 0x6982, "card: security status not satisfied (69 82)",
                "卡片：安全狀態不符（69 82）"},
    CodeMeaning{CodeKind::StatusWord, 0x6983, "card: PIN blocked (69 83)",
                "卡片：密碼已鎖定（69 83）"},
    CodeMeaning{CodeKind::StatusWord, 0x6985, "card: conditions of use not satisfied (69 85)",
                "卡片：使用條件不符（69 85）"},
    CodeMeaning{CodeKind::StatusWord, 0x6A82, "card: file or application not found (6A 82)",
                "卡片：找不到檔案或應用程式（6A 82）"},
    CodeMeaning{CodeKind::StatusWord, 0x6A83, "card: record not found (6A 83)",
                "卡片：找不到記錄（6A 83）"},
    CodeMeaning{CodeKind::StatusWord, 0x6A86, "card: incorrect parameters P1-P2 (6A 86)",
                "卡片：參數 P1-P2 錯誤（6A 86）"},
    CodeMeaning{CodeKind::StatusWord, 0x6D00, "card: instruction not supported (6D 00)",
                "卡片：不支援此指令（6D 00）"},
    CodeMeaning{CodeKind::StatusWord, 0x6E00, "card: class not supported (6E 00)",
                "卡片：不支援此類別（6E 00）"},
    CodeMeaning{CodeKind::PcscError, pcscResult(0x80100003), "no context or no card connection: ConnectReader or ConnectCard was not called, or was released",
                "沒有連線：未呼叫 ConnectReader 或 ConnectCard，或連線已釋放", "SCARD_E_INVALID_HANDLE"},
    CodeMeaning{CodeKind::PcscError, pcscResult(0x80100009), "baReaderName names no attached reader",
                "baReaderName 指定的讀卡機不存在", "SCARD_E_UNKNOWN_READER"},
    CodeMeaning{CodeKind::PcscError, pcscResult(0x8010000B), "another program holds the card",
                "另一個程式正在使用卡片", "SCARD_E_SHARING_VIOLATION"},
    CodeMeaning{CodeKind::PcscError, pcscResult(0x80100016), "the exchange with the card broke off: no answer, or an answer without its status word",
                "與卡片的交換中斷：沒有回應，或回應缺少狀態碼", "SCARD_E_NOT_TRANSACTED"},
    CodeMeaning{CodeKind::PcscError, pcscResult(0x8010000C), "no card in the reader",
                "讀卡機中沒有卡片", "SCARD_E_NO_SMARTCARD"},
    CodeMeaning{CodeKind::PcscError, pcscResult(0x8010000F), "the card does not speak T=1",
                "卡片不支援 T=1 協定", "SCARD_E_PROTO_MISMATCH"},
    CodeMeaning{CodeKind::PcscError, pcscResult(0x8010001D), "the smart-card service (pcscd) is not running",
                "智慧卡服務（pcscd）未執行", "SCARD_E_NO_SERVICE"},
    CodeMeaning{CodeKind::PcscError, pcscResult(0x8010002E), "no reader attached",
                "沒有連接讀卡機", "SCARD_E_NO_READERS_AVAILABLE"},
    CodeMeaning{CodeKind::PcscError, pcscResult(0x80100068), "the card was reset by another program; connect again",
                "卡片已被另一個程式重置；請重新連線", "SCARD_W_RESET_CARD"},
    CodeMeaning{CodeKind::PcscError, pcscResult(0x80100069), "the card was pulled out; connect again",
                "卡片已被拔出；請重新連線", "SCARD_W_REMOVED_CARD"},
    CodeMeaning{CodeKind::PcscError, pcscResult(0x8010000A), "the smart-card service did not answer in time",
                "智慧卡服務未及時回應", "SCARD_E_TIMEOUT"},
    CodeMeaning{CodeKind::PcscError, pcscResult(0x80100002), "the wait was cancelled",
                "等待已取消", "SCARD_E_CANCELLED"},
    CodeMeaning{CodeKind::PcscError, pcscResult(0x80100017), "the reader is no longer there",
                "讀卡機已不存在", "SCARD_E_READER_UNAVAILABLE"},
    CodeMeaning{CodeKind::PcscError, pcscResult(0x80100066), "the card does not answer its reset",
                "卡片對重置沒有回應", "SCARD_W_UNRESPONSIVE_CARD"},
    CodeMeaning{CodeKind::PcscError, pcscResult(0x80100067), "the card has no power",
                "卡片未通電", "SCARD_W_UNPOWERED_CARD"},
    CodeMeaning{CodeKind::PcscError, pcscResult(0x8010001E), "the smart-card service (pcscd) stopped",
                "智慧卡服務（pcscd）已停止", "SCARD_E_SERVICE_STOPPED"},
};

// Kind and value must both match, so a number is explained only in the place where it can occur:
// 1016 is a row for a method's result, but the same number asked as a plug-in error finds nothing.
// The pointer leads to a string literal, which lives as long as the program and is not to be
// freed.
const char* find(CodeKind kind, int64_t value) {
    for (const auto& m : kMeanings) {
        // The first match wins, so a second row with the same kind and value would never be
        // reached from here, though it would still show up in codeMeanings(). The English text
        // must not be null in any row, because the callers take a null as "no such row".
        if (m.kind == kind && m.value == value) return m.meaning;
    }
    // Not an error in itself: both lookups go on to their next step when they get this.
    return nullptr;
}

}  // namespace

// A view of the table, not a copy. It stays valid for the whole run because the array has static
// storage, and its elements are const.
std::span<const CodeMeaning> codeMeanings() { return kMeanings; }

const char* methodResultMeaning(int64_t result) {
    // The row has to be looked for before the sign is tested: -1001 is negative too, yet it is the
    // plug-in's own result, and the test below would call it a PC/SC error.
    if (const char* m = find(CodeKind::MethodResult, result)) return m;
    // One general sentence stands for the negative numbers left over, so -2146435060 gives the
    // PC/SC text here. The more exact wording and the constant's name are in the table's PC/SC
    // rows.
    if (result < 0) return kPcscErrorMeaning.english;
    // A positive number without a row ends here. 1003 is one: it is a reason held in uiSW12, not a
    // result, and sw12Meaning() explains it.
    return nullptr;
}

const char* sw12Meaning(int32_t sw12) {
    // Plug-in numbers and card status words share uiSW12, so both kinds are tried. Their rows do
    // not overlap: the plug-in's end at 2011, while the lowest status word listed is 0x6283, or
    // 25219. A new plug-in number must stay clear of the status words, since this search comes
    // first and would hide the card's meaning.
    if (const char* m = find(CodeKind::PluginError, sw12)) return m;
    // Status words are compared as SW1 * 256 + SW2: the answer 69 83 arrives as 0x6983, or 27011.
    if (const char* m = find(CodeKind::StatusWord, sw12)) return m;
    // The last hex digit is a count, so a mask replaces sixteen rows. 0x63C2 & 0xFFF0 is 0x63C0
    // and matches, with two tries left; 0x6300 stays 0x6300 and does not. The text is the same for
    // every count, so a caller that wants the number takes the low four bits of sw12 itself.
    if ((sw12 & kWrongPinMask) == kWrongPinTriesRemain) return kWrongPinMeaning.english;
    // Zero ends here as well: "success" is a row for method results, not for uiSW12, where normal
    // completion is 0x9000.
    return nullptr;
}

}  // namespace webatm
