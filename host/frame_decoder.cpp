/*
 * Runs a small state machine over the byte stream. Length gathers the four prefix bytes,
 * lengthComplete then chooses Body to collect the message or Skip to drop an oversized one, and
 * both go back to Length once remaining_ is zero. Progress is kept in members, so a prefix or body
 * may be split over several feed calls.
 */
#include "host/frame_decoder.h"

#include <algorithm>
#include <cstring>

namespace webatm::native {

void FrameDecoder::feed(std::span<const char> bytes, std::vector<FrameEvent>& events) {
    std::size_t at = 0;
    while (at < bytes.size()) {
        std::size_t left = bytes.size() - at;
        if (state_ == State::Length) {
            // With 2 prefix bytes held and 10 bytes left, this takes 2; the other 8 go round the
            // loop as body.
            std::size_t take = std::min(left, sizeof(lengthBytes_) - lengthHave_);
            std::memcpy(lengthBytes_ + lengthHave_, bytes.data() + at, take);
            lengthHave_ += take;
            at += take;
            if (lengthHave_ == sizeof(lengthBytes_)) lengthComplete(events);
            continue;
        }
        std::size_t take = std::min<std::size_t>(left, remaining_);
        if (state_ == State::Body) body_.append(bytes.data() + at, take);
        at += take;
        remaining_ -= static_cast<uint32_t>(take);
        if (remaining_ > 0) continue;
        if (state_ == State::Body) {
            events.push_back({FrameEvent::Kind::Message, std::move(body_), length_});
            // A moved-from string has no specified content, and the next body is appended to it.
            body_.clear();
        }
        state_ = State::Length;
    }
}

void FrameDecoder::lengthComplete(std::vector<FrameEvent>& events) {
    std::memcpy(&length_, lengthBytes_, sizeof(length_));  // the machine's byte order
    lengthHave_ = 0;
    remaining_ = length_;
    if (length_ > kMaxRequestBytes) {
        // Reported before the body arrives, so the answer need not wait for it.
        events.push_back({FrameEvent::Kind::TooLong, {}, length_});
        state_ = State::Skip;
        return;
    }
    if (length_ == 0) {
        // Stays in Length: in Body, an empty message would not be finished until another byte
        // came.
        events.push_back({FrameEvent::Kind::Message, {}, 0});
        return;
    }
    body_.reserve(length_);
    state_ = State::Body;
}

void FrameDecoder::abandonMessage(std::vector<FrameEvent>& events) {
    if (!midMessage()) return;
    if (state_ != State::Skip) {
        uint32_t announced = state_ == State::Body ? length_ : 0;  // 0: the prefix itself was cut
        events.push_back({FrameEvent::Kind::Truncated, {}, announced});
    }
    state_ = State::Length;
    lengthHave_ = 0;
    remaining_ = 0;
    body_.clear();
    body_.shrink_to_fit();
}

}  // namespace webatm::native
