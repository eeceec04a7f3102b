// The card connection: ConnectCard, ReConnectCard, DisConnectCard,
// GetCardStatus.
#include <algorithm>

#include "card/card_state.h"
#include "card/exchange.h"
#include "card/hex.h"
#include "card/operations.h"
#include "card/pcsc_call.h"
#include "card/reader_state_query.h"
#include "card/records.h"
#include "card/result_codes.h"
#include "card/session_end.h"

namespace webatm {

namespace {

constexpr DWORD kCardStatusTimeoutMs = 100;

int32_t refreshCardStatus() {
    const int32_t status = queryReaderState(kCardStatusTimeoutMs, /*resetEventState=*/true);
    if (status == SCARD_S_SUCCESS) {
        const SCARD_READERSTATE& record = g_card.ReaderState;
        const DWORD atrLength = std::min<DWORD>(record.cbAtr, MAX_ATR_SIZE);
        g_card.ulState = record.dwEventState;
        g_card.ulLen = atrLength;
        g_card.baATR = ByteToStr(static_cast<int32_t>(atrLength), record.rgbAtr);
    }
    return status;
}

// What ConnectCard and ReConnectCard do once the card is connected: select
// the financial application and take the identity snapshot.
int64_t selectApplicationAndIdentify() {
    refreshCardStatus();
    const int32_t status = TransmitCommand("00", "A4", "04", "00", "08", "A000000172950001", "00");
    if (status != SCARD_S_SUCCESS) return status;
    if (g_card.RecvLength == 2) {  // a status word and no data: no such application
        g_card.uiSW12 = kErrNoApplication;
        return kResultPluginError;
    }
    g_card.basicData1_1 = FiscListRecordData("1001", "02");
    g_card.basicData1_2 = FiscListRecordData("1001", "03");
    g_card.Pin.clear();
    g_card.enteredPin.wipe();
    return kResultOk;
}

}  // namespace

void card_ConnectCard(int64_t* result) {
    SCARDHANDLE card = 0;
    DWORD protocol = 0;
    const int32_t status = pcsc::connect(g_card.hContext, g_card.baReaderName.c_str(), SCARD_SHARE_EXCLUSIVE,
                                         SCARD_PROTOCOL_T1, &card, &protocol);
    if (status != SCARD_S_SUCCESS) {
        *result = status;
        return;
    }
    g_card.hCard = card;
    g_card.ulProtocol = protocol;
    *result = selectApplicationAndIdentify();
}

void card_ReConnectCard(int64_t* result) {
    DWORD protocol = static_cast<DWORD>(g_card.ulProtocol);
    // Not examined: a failed reconnection makes the SELECT fail, and that
    // status becomes the result.
    pcsc::reconnect(g_card.hCard, SCARD_SHARE_SHARED, SCARD_PROTOCOL_T1, static_cast<DWORD>(g_card.iResetType),
                    &protocol);
    g_card.ulProtocol = protocol;
    *result = selectApplicationAndIdentify();
}

// The session ends here: the PIN goes with it.
void card_DisConnectCard(int64_t* result) {
    *result = pcsc::disconnect(g_card.hCard, static_cast<DWORD>(g_card.iDisConnectType));
    wipePinData();
}

void card_GetCardStatus(int64_t* result) { *result = refreshCardStatus(); }

}  // namespace webatm
