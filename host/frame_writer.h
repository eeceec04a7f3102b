// Writes one message to the browser: its 32-bit length in the machine's
// byte order, then its bytes, in one piece.
#pragma once

#include <cstdint>
#include <string_view>

namespace webatm::native {

// The browser takes no message from a host longer than this.
inline constexpr uint32_t kMaxAnswerBytes = 1024 * 1024;

enum class WriteOutcome { Written, TooLong, Closed };

// Blocks until the whole message is written; Closed when the reader is gone
// (the pipe broke) or writing failed otherwise. A message over
// kMaxAnswerBytes is not written at all.
WriteOutcome writeFrame(int fd, std::string_view message);

}  // namespace webatm::native
