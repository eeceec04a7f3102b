// Reads a fuzzer's input as a stream of small decisions and byte strings.
// Past the end every read gives zeros (or nothing), so any input is a
// complete program.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace webatm::fuzz {

class Input {
public:
    Input(const uint8_t* data, std::size_t size) : data_(data), size_(size) {}

    bool empty() const { return position_ >= size_; }
    std::size_t remaining() const { return size_ - position_; }

    uint8_t byte() { return empty() ? 0 : data_[position_++]; }
    uint16_t u16() { return static_cast<uint16_t>(byte() | (byte() << 8)); }
    uint32_t u32() { return static_cast<uint32_t>(u16() | (static_cast<uint32_t>(u16()) << 16)); }

    std::vector<uint8_t> bytes(std::size_t count) {
        count = std::min(count, remaining());
        std::vector<uint8_t> out(data_ + position_, data_ + position_ + count);
        position_ += count;
        return out;
    }
    std::string text(std::size_t count) {
        std::vector<uint8_t> raw = bytes(count);
        return std::string(raw.begin(), raw.end());
    }
    std::vector<uint8_t> rest() { return bytes(remaining()); }

private:
    const uint8_t* data_;
    std::size_t size_;
    std::size_t position_ = 0;
};

}  // namespace webatm::fuzz
