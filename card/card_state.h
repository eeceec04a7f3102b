// The card state: the process-wide fields that every card operation reads
// and writes and that the page sees as properties. It has no owner object;
// it lives from the loading of the plug-in to the end of the process and is
// shared by every instance and every scriptable object.
#pragma once

#include <winscard.h>

#include <cstdint>

#include "card/fixed_text.h"

namespace webatm {

using Text = FixedText<256>;            // the ordinary text field: 255 characters
using LongText = FixedText<1024>;       // noPullPlugReader: 1023 characters
using AesAnswerText = FixedText<255>;   // AESrandomNumber: 254 characters

inline constexpr int kReaderFields = 10;
inline constexpr int kAccountFields = 8;
inline constexpr int kTradeLogFields = 10;
inline constexpr std::size_t kExchangeBufferSize = 1024;
inline constexpr int32_t kMaxResponseLength = 272;  // the largest response PC/SC delivers

struct CardState {
    // PC/SC handles and reader results.
    SCARDCONTEXT hContext = 0;
    SCARDHANDLE hCard = 0;
    SCARD_READERSTATE ReaderState{};
    uint64_t ulProtocol = 0;
    uint64_t ulState = 0;
    uint64_t ulLen = 0;
    Text baATR;
    int32_t dwAttrId = 0;
    int32_t pcbAttrLen = 0;
    Text pbAttr;
    int64_t iDisConnectType = SCARD_LEAVE_CARD;
    int32_t iResetType = SCARD_LEAVE_CARD;

    // Readers. caReader[0] is the property caReader1; only the first five
    // are properties.
    int32_t iNoR = 0;
    Text caReader[kReaderFields];
    Text baReaderName;
    Text readerName;
    LongText noPullPlugReader;
    bool m_bNoPullPlugReader = false;

    // Card data and accounts. account[0] is account0, and so on.
    Text basicData1_1;
    Text basicData1_2;
    Text issueNo;
    Text Remark;
    Text account[kAccountFields];
    Text importaccount[kAccountFields];
    int64_t curAccntIndex = 0;
    Text Account;

    // PIN.
    Text Pin;
    int32_t PinLength = 0;
    Text baBuf;
    int32_t bPq = 0;
    int32_t CheckPINLength = 1;
    int32_t CheckPINType = 1;
    // How the PIN is entered (secure_pin_entry.h); with 1 or 2 the page
    // gives none.
    int32_t PinEntry = 0;
    // The PIN block of the PIN typed in the card service's window, kept for
    // the transactions' checks. No property reads it.
    Text enteredPin;

    // Transaction inputs.
    Text money;
    Text money2;
    Text FdId;
    Text FdChkCode;
    Text DateTime;
    Text AcceptNo;
    Text ImprtAccnt;
    Text AgencyNo;
    Text PaymentType;
    Text CancelNo;
    Text MerchantID;

    // Transaction outputs and results. tradeLog[0] is tradeLog1.
    Text ICC;
    Text TAC;
    Text TACLen;
    Text PCode;
    Text OptionData1;
    Text randomNumber;
    AesAnswerText AESrandomNumber;
    int32_t uiSW12 = 0;
    Text tradeLog[kTradeLogFields];

    // Settings the page may change.
    Text InquiryTxnID{"2500"};
    Text TransferTxnID{"2523"};
    Text ExpenseTxnID{"2523"};

    // Exchange buffers.
    unsigned char SendBuffer[kExchangeBufferSize] = {};
    unsigned char RecvBuffer[kExchangeBufferSize] = {};
    int32_t RecvLength = kMaxResponseLength;

    // Outcome of the last site check; starts true.
    bool m_bSupportURL = true;
};

// The one card state of the process.
extern CardState g_card;

// Puts every field back to its value at load. The plug-in never calls it;
// tests use it to start each case from a freshly loaded plug-in.
void resetCardState();

}  // namespace webatm
