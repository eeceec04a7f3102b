#include "card/transaction_message.h"

#include <algorithm>
#include <cstring>

#include "card/exchange.h"
#include "card/hex.h"

namespace webatm {

namespace {
// The whole text before it is cut to the message length: a type code of up
// to 255 characters followed by every other field at its checked length
// fits with room to spare, so nothing of the message is lost here.
using AssembledText = FixedText<512>;
}  // namespace

std::string_view fieldText(const MessageField& field) {
    return field.source ? (g_card.*field.source).view() : std::string_view(field.fixedCode);
}

int32_t firstWrongLength(std::span<const MessageField> fields) {
    for (const MessageField& field : fields) {
        if (field.kind == MessageField::Kind::TypeCode) continue;
        if (fieldText(field).size() != field.length) return field.wrongLength;
    }
    return 0;
}

TransactionMessage assembleMessage(const TransactionLayout& layout) {
    AssembledText text;
    for (const MessageField& field : layout.fields) text.append(fieldText(field));

    TransactionMessage message;
    message.length = std::min(layout.messageLength, message.bytes.size());
    std::memcpy(message.bytes.data(), text.c_str(), std::min(text.size(), message.length));
    return message;
}

int32_t sendTacCommand(const TransactionMessage& message) {
    const auto lcByte = static_cast<unsigned char>(message.length);
    const std::string lc = ByteToStr(1, &lcByte);
    const std::string data =
        ByteToStr(static_cast<int32_t>(message.length), message.bytes.data());
    return TransmitCommand("00", "E2", "10", "80", lc.c_str(), data.c_str(), "00");
}

}  // namespace webatm
