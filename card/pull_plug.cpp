// The pull-and-reinsert check: the card is let go, the countdown window
// watches it go out and come back, and the card now in the reader must be
// the same card and accept the same PIN.
#include "card/pull_plug.h"

#include <winscard.h>

#include <cstdint>
#include <cstdio>
#include <cstring>

#include "card/card_state.h"
#include "card/operations.h"
#include "card/pcsc_call.h"
#include "card/pin.h"
#include "card/records.h"
#include "card/result_codes.h"
#include "card/secret_wipe.h"
#include "ui/DetectDlg.h"
#include "ui/alerts.h"

namespace webatm {
namespace {

static_assert(ui::kReaderStatePresent == SCARD_STATE_PRESENT);
static_assert(ui::kCountdownCannotOpen == kPresenceWindowCannotOpen);

constexpr const char* kAlertTitle = "訊息";
constexpr const char* kReadFailedText = "　　　　　　卡片驗證讀取失敗!!　　　　　　";
constexpr const char* kWatchFailedText = "晶片卡偵測程序異常\r\n訊息代號：%d";
constexpr const char* kTimedOutText = "時間內未拔插晶片卡\r\n訊息代號：%d";
constexpr const char* kWrongCardText = "與第一次插入之晶片卡不一致\r\n訊息代號：%d";
constexpr const char* kPinRefusedText = "與原插入之晶片卡密碼不一致\r\n訊息代號：%d";
constexpr const char* kUnreadable = "N/A";
constexpr int kConnectAttempts = 6;

using RecordBuffer = FixedText<1024>;

// The countdown window's presence query: the reader's state at once
// (current state unaware), into the window's record.
long askReaderPresence(std::intptr_t context, ui::ReaderStateRecord& record) {
    SCARD_READERSTATE state{};
    state.szReader = record.reader;
    state.pvUserData = record.userData;
    state.dwCurrentState = record.currentState;
    const int32_t status = pcsc::getStatusChange(static_cast<SCARDCONTEXT>(context), INFINITE, &state, 1);
    record.eventState = state.dwEventState;
    record.atrLength = state.cbAtr < sizeof(record.atr) ? state.cbAtr : sizeof(record.atr);
    std::memcpy(record.atr, state.rgbAtr, record.atrLength);
    return status;
}

int runCountdown() {
    const char* readerNameBuffer = g_card.baReaderName.c_str();  // read afresh at every query
    ui::DetectDlg window(askReaderPresence);
    window.setReadName(&readerNameBuffer);
    window.setReaderContext(static_cast<std::intptr_t>(g_card.hContext));
    return window.runModal();
}

// The alert text with the result number; bounded to the 100-byte buffer.
void alertNumbered(const char* format, int number) {
    char text[100];
    std::snprintf(text, sizeof(text), format, number);
    ui::MessageBox(text, kAlertTitle);
}

bool connected() {
    int64_t result = 0;
    card_ConnectCard(&result);
    return result == 0;
}

void connectWithRetries() {
    for (int attempt = 1; !connected() && attempt < kConnectAttempts; ++attempt) {
        ui::sleepSeconds(1);
    }
}

// A first-insertion record that was unreadable is not compared.
bool differs(const Text& first, const RecordBuffer& now) {
    return !(first == kUnreadable) && first.view() != now.view();
}

int identifyAgain() {
    g_card.baReaderName = g_card.readerName;
    Text savedPin = g_card.Pin;
    const WipeOnExit wipeSavedPin(savedPin);
    Text savedEnteredPin = g_card.enteredPin;
    const WipeOnExit wipeSavedEnteredPin(savedEnteredPin);
    const Text first02 = g_card.basicData1_1;
    const Text first03 = g_card.basicData1_2;

    // A failure here shows in the connection attempts.
    pcsc::releaseContext(g_card.hContext);
    SCARDCONTEXT context = 0;
    pcsc::establishContext(SCARD_SCOPE_USER, &context);
    g_card.hContext = context;

    connectWithRetries();
    const RecordBuffer now02(FiscListRecordData("1001", "02").view());
    const RecordBuffer now03(FiscListRecordData("1001", "03").view());
    if (now02 == kUnreadable || now03 == kUnreadable) {
        ui::MessageBox(kReadFailedText, kAlertTitle);
        return kPullPlugWrongCard;
    }
    if (differs(first02, now02) || differs(first03, now03)) {
        alertNumbered(kWrongCardText, kPullPlugWrongCard);
        return kPullPlugWrongCard;
    }
    g_card.Pin = savedPin;
    g_card.enteredPin = savedEnteredPin;
    if (VerifyPIN() == 0) return kPullPlugPassed;
    alertNumbered(kPinRefusedText, kPullPlugPinRefused);
    return kPullPlugPinRefused;
}

}  // namespace

int detectPullPlug() {
    pcsc::disconnect(g_card.hCard, static_cast<DWORD>(g_card.iDisConnectType));
    ui::sleepSeconds(1);
    const int watched = runCountdown();
    if (watched == kPullPlugPassed) return identifyAgain();

    connected();  // once more on the old context; the outcome does not matter
    // No window: no alert either; the number says why.
    if (watched == ui::kCountdownCannotOpen) return kPresenceWindowCannotOpen;
    if (watched == kPullPlugWatchFailed) {
        alertNumbered(kWatchFailedText, kPullPlugWatchFailed);
        return kPullPlugWatchFailed;
    }
    alertNumbered(kTimedOutText, kPullPlugTimedOut);
    return kPullPlugTimedOut;
}

}  // namespace webatm
