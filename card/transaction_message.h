// The transaction message: the length checks of its inputs, its assembly
// from the card state, and the TAC command that carries it to the card.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "card/transaction_layouts.h"

namespace webatm {

// The text a field carries, as the card state holds it now.
std::string_view fieldText(const MessageField& field);

// The uiSW12 number of the first field (in the order given) whose text does
// not have its length, or 0 when all have. Type codes are not checked.
int32_t firstWrongLength(std::span<const MessageField> fields);

// What the TAC command carries: exactly the message length of the
// transaction, the first bytes of the fields laid end to end, zero bytes
// where that text is shorter. A type code of another length than four moves
// the fields after it; one longer than four pushes the end of the text out.
struct TransactionMessage {
    std::array<unsigned char, kMaxMessageLength> bytes{};
    std::size_t length = 0;

    std::span<const unsigned char> view() const { return {bytes.data(), length}; }
};

TransactionMessage assembleMessage(const TransactionLayout& layout);

// Sends 00 E2 10 80, Lc, the message, Le 00 and gives back the PC/SC status.
int32_t sendTacCommand(const TransactionMessage& message);

}  // namespace webatm
