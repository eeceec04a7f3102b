// The five card transactions as data. Each is one procedure (see
// transaction_frame.h) run over one of these descriptions: what its message
// carries, how long each input must be and which error number a wrong
// length gives, which presence checks it demands, when its inputs are
// checked and where it sets PCode.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "card/card_state.h"
#include "card/result_codes.h"

namespace webatm {

// One field of a transaction message, in message order.
struct MessageField {
    enum class Kind {
        TypeCode,  // the transaction-type code at the head; its length is never checked
        Input,     // a page input of a fixed length
        Account,   // the outgoing account: Account after the account choice
    };
    Kind kind;
    Text CardState::*source;  // the card-state field carried; null for a fixed code
    const char* fixedCode;    // the code carried when source is null
    std::size_t length;       // characters the field must have (4 for a type code)
    int32_t wrongLength;      // uiSW12 when it has another length; 0 for a type code
};

constexpr MessageField typeCode(Text CardState::*setting) {
    return {MessageField::Kind::TypeCode, setting, nullptr, 4, 0};
}
constexpr MessageField fixedTypeCode(const char* code) {
    return {MessageField::Kind::TypeCode, nullptr, code, 4, 0};
}
constexpr MessageField input(Text CardState::*field, std::size_t length, int32_t wrongLength) {
    return {MessageField::Kind::Input, field, nullptr, length, wrongLength};
}
constexpr MessageField outgoingAccount() {
    return {MessageField::Kind::Account, &CardState::Account, nullptr, 16, kErrAccount};
}

// When the inputs laid out ahead of the account are checked. Those from the
// account on are always checked after the account choice.
enum class InputChecks {
    AfterAccountChoice,  // every input, after the accounts were read and PCode set
    BeforeAccountsRead,  // the inputs ahead of the account, before the card is read
};

enum class PCodeMoment {
    BeforeInputChecks,  // right after the account choice, so it changes even when a check fails
    AfterResponseData,  // only when the card answered with data
};

struct TransactionLayout {
    std::span<const MessageField> fields;
    std::size_t messageLength;  // bytes the TAC command carries: the Lc
    bool pullAndReinsert;       // unless the reader is exempt (m_bNoPullPlugReader)
    bool confirmationWindow;
    InputChecks inputChecks;
    Text CardState::*pcodeSource;
    PCodeMoment pcodeMoment;
};

// The largest data a short command carries; every message stays within it.
inline constexpr std::size_t kMaxMessageLength = 0x7F;

// The messages, field by field. With a four-character type code every field
// stands at the offset the sum of the lengths before it gives.
inline constexpr MessageField kTransferMessage[] = {
    typeCode(&CardState::TransferTxnID),
    input(&CardState::money, 14, kErrMoney),
    input(&CardState::FdId, 8, kErrFdId),
    input(&CardState::FdChkCode, 8, kErrFdChkCode),
    input(&CardState::DateTime, 14, kErrDateTime),
    input(&CardState::ImprtAccnt, 16, kErrImprtAccnt),
    outgoingAccount(),
};

inline constexpr MessageField kInquiryMessage[] = {
    typeCode(&CardState::InquiryTxnID),
    input(&CardState::FdChkCode, 8, kErrFdChkCode),
    outgoingAccount(),
};

inline constexpr MessageField kTaxMessage[] = {
    typeCode(&CardState::TransferTxnID),
    input(&CardState::money, 14, kErrMoney),
    input(&CardState::FdId, 8, kErrFdId),
    input(&CardState::FdChkCode, 8, kErrFdChkCode),
    input(&CardState::DateTime, 14, kErrDateTime),
    input(&CardState::PaymentType, 5, kErrPaymentType),
    outgoingAccount(),
    input(&CardState::CancelNo, 16, kErrCancelNo),
};

inline constexpr MessageField kBillMessage[] = {
    fixedTypeCode("2541"),
    input(&CardState::money, 14, kErrMoney),
    input(&CardState::FdId, 8, kErrFdId),
    input(&CardState::FdChkCode, 8, kErrFdChkCode),
    input(&CardState::DateTime, 14, kErrDateTime),
    input(&CardState::MerchantID, 30, kErrMerchantID),
    outgoingAccount(),
};

inline constexpr MessageField kPurchaseMessage[] = {
    typeCode(&CardState::ExpenseTxnID),
    input(&CardState::money, 14, kErrMoney),
    input(&CardState::FdId, 8, kErrFdId),
    input(&CardState::FdChkCode, 8, kErrFdChkCode),
    input(&CardState::DateTime, 14, kErrDateTime),
    outgoingAccount(),
};

// The five transactions side by side.
inline constexpr TransactionLayout kTransfer{
    .fields = kTransferMessage, .messageLength = 80,
    .pullAndReinsert = true, .confirmationWindow = true,
    .inputChecks = InputChecks::AfterAccountChoice,
    .pcodeSource = &CardState::TransferTxnID, .pcodeMoment = PCodeMoment::BeforeInputChecks};

inline constexpr TransactionLayout kInquiry{
    .fields = kInquiryMessage, .messageLength = 28,
    .pullAndReinsert = false, .confirmationWindow = false,
    .inputChecks = InputChecks::BeforeAccountsRead,
    .pcodeSource = &CardState::InquiryTxnID, .pcodeMoment = PCodeMoment::AfterResponseData};

inline constexpr TransactionLayout kTaxPayment{
    .fields = kTaxMessage, .messageLength = 85,
    .pullAndReinsert = false, .confirmationWindow = false,
    .inputChecks = InputChecks::BeforeAccountsRead,
    .pcodeSource = &CardState::InquiryTxnID, .pcodeMoment = PCodeMoment::AfterResponseData};

inline constexpr TransactionLayout kBillPayment{
    .fields = kBillMessage, .messageLength = 94,
    .pullAndReinsert = false, .confirmationWindow = false,
    .inputChecks = InputChecks::BeforeAccountsRead,
    .pcodeSource = &CardState::InquiryTxnID, .pcodeMoment = PCodeMoment::AfterResponseData};

// A purchase names TransferTxnID as its PCode although ExpenseTxnID heads
// its message; both hold "2523" at start.
inline constexpr TransactionLayout kPurchase{
    .fields = kPurchaseMessage, .messageLength = 64,
    .pullAndReinsert = true, .confirmationWindow = false,
    .inputChecks = InputChecks::AfterAccountChoice,
    .pcodeSource = &CardState::TransferTxnID, .pcodeMoment = PCodeMoment::BeforeInputChecks};

// Each message length is what its fields add up to with a four-character
// type code, and fits one short command.
constexpr bool fieldsAddUp(const TransactionLayout& layout) {
    std::size_t sum = 0;
    for (const MessageField& field : layout.fields) sum += field.length;
    return sum == layout.messageLength && sum <= kMaxMessageLength;
}
static_assert(fieldsAddUp(kTransfer) && fieldsAddUp(kInquiry) && fieldsAddUp(kTaxPayment) &&
              fieldsAddUp(kBillPayment) && fieldsAddUp(kPurchase));

}  // namespace webatm
