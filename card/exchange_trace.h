// The trace point of the card exchanges: every command and its answer, as
// hex text, handed to a sink the face installs (the support trace). No sink,
// no cost. The card layer masks what carries a PIN block before the sink
// sees it, so no sink can write one.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace webatm {

class ExchangeTraceSink {
public:
    virtual ~ExchangeTraceSink() = default;
    // command and response as upper-case hex; response empty after a failed
    // exchange; status the PC/SC result.
    virtual void exchange(std::string_view command, std::string_view response, int32_t status) noexcept = 0;
};

// nullptr ends the tracing. The sink outlives its installation.
void setExchangeTraceSink(ExchangeTraceSink* sink);

// Called by the one PC/SC transmit wrapper.
void traceExchange(const unsigned char* command, uint32_t commandLength, const unsigned char* response,
                   uint32_t responseLength, int32_t status) noexcept;

// The command as hex with the data field of the commands that carry a PIN
// block (VERIFY, CHANGE REFERENCE DATA, WRITE RECORD of the PIN file) masked:
// every digit replaced by '*', the length kept.
std::string maskedCommandHex(const unsigned char* command, uint32_t length);

}  // namespace webatm
