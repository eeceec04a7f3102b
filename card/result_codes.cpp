#include "card/result_codes.h"

#include <array>

namespace webatm {

namespace {

constexpr std::array kMeanings = {
    CodeMeaning{CodeKind::MethodResult, 0, "success"},
    CodeMeaning{CodeKind::MethodResult, 1,
                "CheckCardInsert: no card is present; GenRandomNumber: the card exchange failed"},
    CodeMeaning{CodeKind::MethodResult, 1016, "the site check refused the page"},
    CodeMeaning{CodeKind::MethodResult, -1001,
                "the operation stopped on a condition of its own; uiSW12 says which"},
    CodeMeaning{CodeKind::PluginError, 1001, "the PIN is shorter than 6 or longer than 12 characters"},
    CodeMeaning{CodeKind::PluginError, 1002, "the PIN holds a character other than a decimal digit"},
    CodeMeaning{CodeKind::PluginError, 1003, "the card refused the PIN that opens the transaction"},
    CodeMeaning{CodeKind::PluginError, 1004, "FdChkCode is not 8 characters long"},
    CodeMeaning{CodeKind::PluginError, 1005, "the outgoing account is not 16 characters long"},
    CodeMeaning{CodeKind::PluginError, 1006, "DateTime is not 14 characters long"},
    CodeMeaning{CodeKind::PluginError, 1007, "ImprtAccnt is not 16 characters long"},
    CodeMeaning{CodeKind::PluginError, 1008, "money is not 14 characters long"},
    CodeMeaning{CodeKind::PluginError, 1009, "FdId is not 8 characters long"},
    CodeMeaning{CodeKind::PluginError, 1010, "PaymentType is not 5 characters long"},
    CodeMeaning{CodeKind::PluginError, 1011, "CancelNo is not 16 characters long"},
    CodeMeaning{CodeKind::PluginError, 1012, "MerchantID is not 30 characters long"},
    CodeMeaning{CodeKind::PluginError, 1013, "no PIN data: baBuf is empty"},
    CodeMeaning{CodeKind::PluginError, 1014, "no PIN reference: bPq is 0"},
    CodeMeaning{CodeKind::PluginError, 1015,
                "the person abandoned the transaction (refused in the confirmation window, or did "
                "not pull and re-insert the card in time)"},
    CodeMeaning{CodeKind::PluginError, 1017,
                "the card answered the selection of the financial application without data"},
    CodeMeaning{CodeKind::PluginError, 1018, "the PIN in Pin is not 6 to 12 characters long"},
    CodeMeaning{CodeKind::PluginError, 1019, "the server's answer does not match"},
    CodeMeaning{CodeKind::PluginError, 1020,
                "the person cancelled the PIN entry (the PIN window's cancel button, or the cancel key of "
                "the reader's PIN pad)"},
    CodeMeaning{CodeKind::PluginError, 1021, "no PIN was entered in time, in the PIN window or on the PIN pad"},
    CodeMeaning{CodeKind::PluginError, 1022, "PinEntry is not 0, 1 or 2"},
    CodeMeaning{CodeKind::PluginError, 1023,
                "the PIN window cannot be opened here: no display, or no window toolkit can start; no PIN "
                "was asked"},
    CodeMeaning{CodeKind::PluginError, 1024, "the new PIN was not entered the same way twice on the PIN pad"},
    CodeMeaning{CodeKind::PluginError, 1025,
                "the reader's PIN pad refused the PIN entry or gave an answer that holds no status word"},
    CodeMeaning{CodeKind::PluginError, 2000, "the card was pulled out, re-inserted and re-identified"},
    CodeMeaning{CodeKind::PluginError, 2001, "the pull-and-reinsert check failed to watch the reader"},
    CodeMeaning{CodeKind::PluginError, 2002, "the countdown ran out before the card was pulled and re-inserted"},
    CodeMeaning{CodeKind::PluginError, 2003,
                "the window of a presence check (countdown or confirmation) cannot be opened here: no display, "
                "or no window toolkit can start; nothing was shown and nothing approved"},
    CodeMeaning{CodeKind::PluginError, 2010,
                "after re-insertion the card could not be read, or it is not the card first inserted"},
    CodeMeaning{CodeKind::PluginError, 2011, "the PIN does not verify on the re-inserted card"},
    CodeMeaning{CodeKind::StatusWord, 0x9000, "card: normal completion (90 00)"},
    CodeMeaning{CodeKind::StatusWord, 0x6283, "card: selected file or application invalidated (62 83)"},
    CodeMeaning{CodeKind::StatusWord, 0x6700, "card: wrong length (67 00)"},
    CodeMeaning{CodeKind::StatusWord, 0x6982, "card: security status not satisfied (69 82)"},
    CodeMeaning{CodeKind::StatusWord, 0x6983, "card: PIN blocked (69 83)"},
    CodeMeaning{CodeKind::StatusWord, 0x6985, "card: conditions of use not satisfied (69 85)"},
    CodeMeaning{CodeKind::StatusWord, 0x6A82, "card: file or application not found (6A 82)"},
    CodeMeaning{CodeKind::StatusWord, 0x6A83, "card: record not found (6A 83)"},
    CodeMeaning{CodeKind::StatusWord, 0x6A86, "card: incorrect parameters P1-P2 (6A 86)"},
    CodeMeaning{CodeKind::StatusWord, 0x6D00, "card: instruction not supported (6D 00)"},
    CodeMeaning{CodeKind::StatusWord, 0x6E00, "card: class not supported (6E 00)"},
};

const char* find(CodeKind kind, int64_t value) {
    for (const auto& m : kMeanings) {
        if (m.kind == kind && m.value == value) return m.meaning;
    }
    return nullptr;
}

}  // namespace

std::span<const CodeMeaning> codeMeanings() { return kMeanings; }

const char* methodResultMeaning(int64_t result) {
    if (const char* m = find(CodeKind::MethodResult, result)) return m;
    if (result < 0) return "an error code of the PC/SC service";
    return nullptr;
}

const char* sw12Meaning(int32_t sw12) {
    if (const char* m = find(CodeKind::PluginError, sw12)) return m;
    if (const char* m = find(CodeKind::StatusWord, sw12)) return m;
    if ((sw12 & 0xFFF0) == 0x63C0) return "card: wrong PIN, tries remain (63 Cx)";
    return nullptr;
}

}  // namespace webatm
