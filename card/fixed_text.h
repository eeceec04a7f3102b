// A fixed-size text field: a character array of N bytes that always holds a
// NUL-terminated text of at most N - 1 characters. Every write is bounded;
// a longer text is cut to the capacity, so nothing is ever written past the
// field.
#pragma once

#include <cstddef>
#include <cstring>
#include <string_view>

namespace webatm {

template <std::size_t N>
class FixedText {
    static_assert(N >= 1, "a field holds at least its NUL");

public:
    static constexpr std::size_t kCapacity = N - 1;  // characters, without the NUL

    FixedText() { buf_[0] = '\0'; }
    FixedText(std::string_view text) { assign(text); }  // NOLINT: implicit by design

    // Copies text up to its first NUL and at most kCapacity characters.
    void assign(std::string_view text) {
        std::size_t n = text.size();
        if (const void* nul = std::memchr(text.data(), '\0', n)) {
            n = static_cast<std::size_t>(static_cast<const char*>(nul) - text.data());
        }
        if (n > kCapacity) n = kCapacity;
        std::memmove(buf_, text.data(), n);
        buf_[n] = '\0';
    }
    void assign(const char* text) { assign(text ? std::string_view(text) : std::string_view()); }
    // Copies exactly len bytes (as characters) up to the first NUL among them.
    void assign(const char* text, std::size_t len) { assign(std::string_view(text, len)); }

    FixedText& operator=(std::string_view text) { assign(text); return *this; }
    FixedText& operator=(const char* text) { assign(text); return *this; }
    template <std::size_t M>
    FixedText& operator=(const FixedText<M>& other) { assign(other.view()); return *this; }

    void clear() { buf_[0] = '\0'; }
    // Clears every byte of the field, in a way the compiler keeps: for texts
    // that held a PIN or an expected answer.
    void wipe() { explicit_bzero(buf_, N); }
    bool empty() const { return buf_[0] == '\0'; }
    std::size_t size() const { return std::strlen(buf_); }
    const char* c_str() const { return buf_; }
    std::string_view view() const { return std::string_view(buf_, size()); }
    static constexpr std::size_t capacity() { return kCapacity; }

    // Appends as much of text as still fits.
    void append(std::string_view text) {
        std::size_t have = size();
        std::size_t n = text.size();
        if (const void* nul = std::memchr(text.data(), '\0', n)) {
            n = static_cast<std::size_t>(static_cast<const char*>(nul) - text.data());
        }
        if (n > kCapacity - have) n = kCapacity - have;
        std::memmove(buf_ + have, text.data(), n);
        buf_[have + n] = '\0';
    }

    bool operator==(std::string_view other) const { return view() == other; }

private:
    char buf_[N];
};

}  // namespace webatm
