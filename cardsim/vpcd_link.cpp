/*
 * Carries length-prefixed messages over one TCP connection whose descriptor the link owns. connect
 * or adopt supplies the descriptor, receive gathers bytes in pending_ until whole messages can be
 * cut off, and send writes one frame. A closed connection or a socket error ends in close, which
 * resets both fields so that the link can be connected again.
 */
#include "cardsim/vpcd_link.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

namespace cardsim {

bool VpcdLink::connect(std::uint16_t port) {
    close();
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        ::close(fd);
        return false;
    }
    const int one = 1;  // answers are small and awaited one by one
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    // Stored only after success, so a failed attempt leaves the link closed.
    fd_ = fd;
    pending_.clear();
    return true;
}

// Takes ownership of fd: close or the destructor will close it.
void VpcdLink::adopt(int fd) {
    close();
    const int one = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    fd_ = fd;
}

// May be called repeatedly. Dropping pending_ keeps half a message of the old connection from
// being joined to the first bytes of the next.
void VpcdLink::close() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    pending_.clear();
}

void VpcdLink::abortMidAnswer() {
    if (fd_ >= 0) {
        // Announces two payload bytes that never follow.
        const std::uint8_t lengthOfAnAnswer[2] = {0x00, 0x02};
        ::send(fd_, lengthOfAnAnswer, sizeof lengthOfAnAnswer, MSG_NOSIGNAL);
        // Linger on with zero seconds makes close send a reset instead of an orderly end.
        const linger reset{1, 0};
        ::setsockopt(fd_, SOL_SOCKET, SO_LINGER, &reset, sizeof reset);
    }
    close();
}

bool VpcdLink::receive(std::vector<Bytes>& messages) {
    if (fd_ < 0) return false;
    std::uint8_t chunk[4096];
    ssize_t got;
    do {
        got = ::recv(fd_, chunk, sizeof chunk, MSG_DONTWAIT);
    } while (got < 0 && errno == EINTR);
    // Nothing to read is no failure: the link stays open and messages is unchanged.
    if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return true;
    if (got <= 0) {
        close();
        return false;
    }
    // The driver writes a frame's length and its payload separately; an
    // immediate acknowledgement keeps its Nagle wait on the payload from
    // meeting our delayed ACK (about 40 ms on every exchange). Linux clears
    // the option again, so it is set after every read.
    const int one = 1;
    ::setsockopt(fd_, IPPROTO_TCP, TCP_QUICKACK, &one, sizeof one);
    pending_.insert(pending_.end(), chunk, chunk + got);
    std::size_t offset = 0;
    // Example: 00 01 04 00 05 00 gives the message 04 and moves offset to 3. The next length is 5
    // but only one byte of it is there, so 00 05 00 stays in pending_ for the next call. A length
    // of 0 gives an empty message.
    while (pending_.size() - offset >= 2) {
        const std::size_t length = pending_[offset] << 8 | pending_[offset + 1];
        if (pending_.size() - offset - 2 < length) break;
        const auto start = pending_.begin() + static_cast<std::ptrdiff_t>(offset + 2);
        messages.emplace_back(start, start + static_cast<std::ptrdiff_t>(length));
        offset += 2 + length;
    }
    pending_.erase(pending_.begin(), pending_.begin() + static_cast<std::ptrdiff_t>(offset));
    return true;
}

bool VpcdLink::send(const Bytes& payload) {
    if (fd_ < 0 || payload.size() > 0xFFFF) return false;
    // High byte first: 300 bytes of payload start with 01 2C.
    Bytes frame{static_cast<std::uint8_t>(payload.size() >> 8),
                static_cast<std::uint8_t>(payload.size() & 0xFF)};
    frame.insert(frame.end(), payload.begin(), payload.end());
    std::size_t sent = 0;
    // The kernel may take only part of a frame, so the rest is sent from where it stopped.
    while (sent < frame.size()) {
        const ssize_t n = ::send(fd_, frame.data() + sent, frame.size() - sent, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            close();
            return false;
        }
        sent += static_cast<std::size_t>(n);
    }
    return true;
}

}  // namespace cardsim
