// Every number a method gives back and every plug-in error number that
// uiSW12 can hold, with its meaning. The reference documentation and the
// demo's transcript are made from this one table.
#pragma once

#include <cstdint>
#include <span>

namespace webatm {

// Values given back by methods.
inline constexpr int64_t kResultOk = 0;
inline constexpr int64_t kResultNoCardOrExchangeFailed = 1;  // CheckCardInsert, GenRandomNumber
inline constexpr int64_t kResultSiteRefused = 1016;
inline constexpr int64_t kResultPluginError = -1001;          // reason in uiSW12

// Plug-in error numbers held in uiSW12.
enum PluginError : int32_t {
    kErrPinLength = 1001,
    kErrPinDigits = 1002,
    kErrPinRefused = 1003,
    kErrFdChkCode = 1004,
    kErrAccount = 1005,
    kErrDateTime = 1006,
    kErrImprtAccnt = 1007,
    kErrMoney = 1008,
    kErrFdId = 1009,
    kErrPaymentType = 1010,
    kErrCancelNo = 1011,
    kErrMerchantID = 1012,
    kErrNoPinData = 1013,
    kErrNoPinReference = 1014,
    kErrAbandoned = 1015,
    kErrNoApplication = 1017,
    kErrPinForm = 1018,
    kErrServerAnswer = 1019,
    // Secure PIN entry (PinEntry 1 or 2).
    kErrPinEntryCancelled = 1020,
    kErrPinEntryTimedOut = 1021,
    kErrPinEntryMode = 1022,
    kErrPinWindowCannotOpen = 1023,
    kErrNewPinsDiffer = 1024,
    kErrPinPadFailed = 1025,
    // Outcomes of the pull-and-reinsert check.
    kPullPlugPassed = 2000,
    kPullPlugWatchFailed = 2001,
    kPullPlugTimedOut = 2002,
    // Either presence check: its window cannot be opened here.
    kPresenceWindowCannotOpen = 2003,
    kPullPlugWrongCard = 2010,
    kPullPlugPinRefused = 2011,
};

enum class CodeKind { MethodResult, PluginError, StatusWord, PcscError };

struct CodeMeaning {
    CodeKind kind;
    int64_t value;
    const char* meaning;  // English, for the transcript and the reference
    const char* chinese;  // Traditional Chinese, for the page's customer
    const char* name = nullptr;  // a PC/SC error's constant, SCARD_E_...
};

// Meanings the tables give by a rule rather than a row.
struct Meaning {
    const char* english;
    const char* chinese;
};
// Any negative result that is no row: an error of the PC/SC service.
inline constexpr Meaning kPcscErrorMeaning{"an error code of the PC/SC service", "智慧卡服務（PC/SC）的錯誤碼"};
// uiSW12 63Cx: the card refused the PIN, x tries remain.
inline constexpr int32_t kWrongPinMask = 0xFFF0;
inline constexpr int32_t kWrongPinTriesRemain = 0x63C0;
inline constexpr Meaning kWrongPinMeaning{"card: wrong PIN, tries remain (63 Cx)", "卡片：密碼錯誤，尚可重試（63 Cx）"};

// The whole vocabulary, method results first, then plug-in error numbers,
// then the card status words the system's card commands commonly give, then
// the PC/SC errors a page commonly meets, each as the page gets it (a
// negative number).
std::span<const CodeMeaning> codeMeanings();

// The meaning of a method's result, of a uiSW12 value, or nullptr.
const char* methodResultMeaning(int64_t result);
const char* sw12Meaning(int32_t sw12);

}  // namespace webatm
