// Clearing memory that held a PIN or an expected answer, in a way the
// compiler cannot drop as a store nobody reads.
#pragma once

#include <cstddef>
#include <cstring>

namespace webatm {

inline void wipeBytes(void* bytes, std::size_t length) { explicit_bzero(bytes, length); }

// Wipes a text field (anything with wipe()) when the scope ends, on every
// way out of it.
template <class Field>
class WipeOnExit {
public:
    explicit WipeOnExit(Field& field) : field_(field) {}
    WipeOnExit(const WipeOnExit&) = delete;
    WipeOnExit& operator=(const WipeOnExit&) = delete;
    ~WipeOnExit() { field_.wipe(); }

private:
    Field& field_;
};

}  // namespace webatm
