/*
 * Opens both ends of a Unix stream socket and returns plain descriptors that the caller must
 * close. Each function first checks the path through fillAddress, and listenUnix uses connectUnix
 * as a probe for a live listener before it takes over the path.
 */
#include "cardsim/unix_socket.h"

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace cardsim {

namespace {

// The address is zeroed first and the path must be shorter than sun_path, so the copied path
// always ends in a zero byte.
bool fillAddress(const std::string& path, sockaddr_un& address, std::string* error) {
    address = {};
    address.sun_family = AF_UNIX;
    if (path.empty() || path.size() >= sizeof address.sun_path) {
        if (error) *error = "socket path empty or longer than " + std::to_string(sizeof address.sun_path - 1);
        return false;
    }
    std::memcpy(address.sun_path, path.data(), path.size());
    return true;
}

std::string reason(const char* what, const std::string& path) {
    return std::string(what) + " " + path + ": " + std::strerror(errno);
}

}  // namespace

int connectUnix(const std::string& path, std::string* error) {
    sockaddr_un address;
    if (!fillAddress(path, address, error)) return -1;
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        if (error) *error = reason("socket for", path);
        return -1;
    }
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        // The message is built before the close, which could change the errno that reason reads.
        if (error) *error = reason("cannot connect to", path);
        ::close(fd);
        return -1;
    }
    return fd;
}

int listenUnix(const std::string& path, std::string* error) {
    sockaddr_un address;
    if (!fillAddress(path, address, error)) return -1;
    // A failed probe is the good case here, so its reason is not asked for. The probe must come
    // before the unlink, which would take the path away from a running listener; without the
    // unlink, bind would fail on a leftover file.
    if (const int live = connectUnix(path, nullptr); live >= 0) {
        ::close(live);
        if (error) *error = "another program already listens on " + path;
        return -1;
    }
    ::unlink(path.c_str());  // a socket file left by a program that died
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        if (error) *error = reason("socket for", path);
        return -1;
    }
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(fd, 8) != 0) {
        if (error) *error = reason("cannot listen on", path);
        ::close(fd);
        return -1;
    }
    return fd;
}

}  // namespace cardsim
