#include "card/exchange_trace.h"

#include <array>

namespace webatm {
namespace {

ExchangeTraceSink* g_sink = nullptr;

// The instructions whose data field is a PIN block: VERIFY, CHANGE
// REFERENCE DATA, and WRITE RECORD (this card's PIN change writes the PIN
// file, and no other record is written).
constexpr std::array<unsigned char, 3> kSecretDataInstructions = {0x20, 0x24, 0xD2};
constexpr uint32_t kHeaderLength = 4;

bool carriesSecret(const unsigned char* command, uint32_t length) {
    if (length <= kHeaderLength) return false;
    for (unsigned char ins : kSecretDataInstructions) {
        if (command[1] == ins) return true;
    }
    return false;
}

void appendHex(std::string& out, unsigned char byte) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    out += kDigits[byte >> 4];
    out += kDigits[byte & 0x0F];
}

std::string hexOf(const unsigned char* bytes, uint32_t length) {
    std::string out;
    out.reserve(length * 2);
    for (uint32_t i = 0; i < length; ++i) appendHex(out, bytes[i]);
    return out;
}

}  // namespace

void setExchangeTraceSink(ExchangeTraceSink* sink) { g_sink = sink; }

std::string maskedCommandHex(const unsigned char* command, uint32_t length) {
    if (!carriesSecret(command, length)) return hexOf(command, length);
    // Header and Lc stay; the data field (and any Le after it) is masked.
    const uint32_t kept = kHeaderLength + 1;
    std::string out = hexOf(command, kept);
    out.append(static_cast<std::size_t>(length - kept) * 2, '*');
    return out;
}

void traceExchange(const unsigned char* command, uint32_t commandLength, const unsigned char* response,
                   uint32_t responseLength, int32_t status) noexcept {
    if (!g_sink) return;
    try {
        g_sink->exchange(maskedCommandHex(command, commandLength),
                         status == 0 ? hexOf(response, responseLength) : std::string(), status);
    } catch (...) {
        // Out of memory for a trace line: the exchange itself is not harmed.
    }
}

}  // namespace webatm
