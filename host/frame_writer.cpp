/*
 * Joins prefix and message in one buffer and writes until all of it is out, going on after partial
 * or interrupted writes.
 */
#include "host/frame_writer.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

namespace webatm::native {

WriteOutcome writeFrame(int fd, std::string_view message) {
    // Checked before any byte goes out, so the stream stays in step and the length fits 32 bits.
    if (message.size() > kMaxAnswerBytes) return WriteOutcome::TooLong;
    uint32_t length = static_cast<uint32_t>(message.size());
    // One buffer, so the reader never sees a prefix without its body.
    std::string frame(sizeof(length) + message.size(), '\0');
    std::memcpy(frame.data(), &length, sizeof(length));
    std::memcpy(frame.data() + sizeof(length), message.data(), message.size());
    std::size_t written = 0;
    while (written < frame.size()) {
        ssize_t n = ::write(fd, frame.data() + written, frame.size() - written);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return WriteOutcome::Closed;
        // After 4096 of 10004 bytes, the next write starts at 4096 with 5908 left.
        written += static_cast<std::size_t>(n);
    }
    return WriteOutcome::Written;
}

}  // namespace webatm::native
