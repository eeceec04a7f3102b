// Cuts the bytes of the host's standard input into messages: each one a
// 32-bit length in the machine's byte order, then that many bytes. Bytes go
// in as they arrive, in pieces of any size; whole messages come out in order.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace webatm::native {

// A request longer than this is refused: every message of ours is far
// shorter, and nothing larger is ever held in memory.
inline constexpr uint32_t kMaxRequestBytes = 64 * 1024;

struct FrameEvent {
    enum class Kind {
        Message,    // body holds the message
        TooLong,    // length over kMaxRequestBytes; its body is skipped as it arrives
        Truncated,  // the input stalled or ended within a message, which is dropped
    };
    Kind kind = Kind::Message;
    std::string body;
    uint32_t length = 0;  // the length prefix, for Message and TooLong
};

class FrameDecoder {
public:
    // Takes the next bytes of the input; the events they complete are appended.
    void feed(std::span<const char> bytes, std::vector<FrameEvent>& events);

    // True between the first byte of a message and its last one.
    bool midMessage() const { return state_ != State::Length || lengthHave_ > 0; }

    // The input stalled or ended within a message: forgets it and starts over
    // at the next length prefix. Gives a Truncated event unless the message
    // was one already answered as TooLong.
    void abandonMessage(std::vector<FrameEvent>& events);

private:
    enum class State { Length, Body, Skip };

    void lengthComplete(std::vector<FrameEvent>& events);

    State state_ = State::Length;
    unsigned char lengthBytes_[4] = {};
    std::size_t lengthHave_ = 0;
    uint32_t length_ = 0;
    uint32_t remaining_ = 0;  // body bytes still to come (Body and Skip)
    std::string body_;
};

}  // namespace webatm::native
