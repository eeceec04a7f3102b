/*
 * Serves the clients of the control socket from the caller's poll loop. The caller collects
 * descriptors with addPollFds(), polls them and passes the same vector with its results to
 * service(). There, each ready client gets one read; its bytes gather in its own input buffer, and
 * every complete line goes to the handler, whose reply is sent back before the next line is taken.
 */
#include "cardsim/control_server.h"

#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "cardsim/unix_socket.h"

namespace cardsim {

namespace {

constexpr std::size_t kMaxLine = 4096;  // a client that sends more without a newline is dropped

bool sendAll(int fd, const std::string& text) {
    std::size_t sent = 0;
    while (sent < text.size()) {
        const ssize_t n = ::send(fd, text.data() + sent, text.size() - sent, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        sent += static_cast<std::size_t>(n);
    }
    return true;
}

}  // namespace

ControlServer::~ControlServer() {
    for (const Client& client : clients_) ::close(client.fd);
    // The socket file is removed only if listen() succeeded, so a failed start does not delete a
    // path this object never took over.
    if (listenFd_ >= 0) {
        ::close(listenFd_);
        ::unlink(path_.c_str());
    }
}

bool ControlServer::listen(const std::string& path, std::string* error) {
    listenFd_ = listenUnix(path, error);
    if (listenFd_ < 0) return false;
    path_ = path;
    return true;
}

void ControlServer::addPollFds(std::vector<pollfd>& fds) const {
    if (listenFd_ >= 0) fds.push_back({listenFd_, POLLIN, 0});
    for (const Client& client : clients_) fds.push_back({client.fd, POLLIN, 0});
}

void ControlServer::service(const std::vector<pollfd>& fds, const Handler& handler) {
    auto ready = [&](int fd) {
        // Any event counts, not just POLLIN: a hang-up or error must also reach recv(), which is
        // how a departed client is noticed and removed.
        return std::ranges::any_of(fds, [fd](const pollfd& p) { return p.fd == fd && p.revents != 0; });
    };
    // Clients first: one accepted below has nothing to read yet.
    std::erase_if(clients_, [&](Client& client) {
        if (!ready(client.fd) || serviceClient(client, handler)) return false;
        ::close(client.fd);
        return true;
    });
    if (listenFd_ >= 0 && ready(listenFd_)) {
        const int fd = ::accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
        // One connection is taken per round; others stay queued and make the next poll() report
        // the listener again.
        if (fd >= 0) clients_.push_back({fd, {}});
    }
}

bool ControlServer::serviceClient(Client& client, const Handler& handler) {
    char chunk[1024];
    const ssize_t got = ::recv(client.fd, chunk, sizeof chunk, MSG_DONTWAIT);
    // These errors mean there is nothing to read just now, so the client stays; any other error
    // drops it.
    if (got < 0) return errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR;
    if (got == 0) return false;
    client.input.append(chunk, static_cast<std::size_t>(got));
    std::size_t newline;
    while ((newline = client.input.find('\n')) != std::string::npos) {
        std::string line = client.input.substr(0, newline);
        client.input.erase(0, newline + 1);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (!sendAll(client.fd, handler(line) + "\n")) return false;
    }
    // Checked after the complete lines are taken out, so only an unfinished line counts:
    // "pull\nsta" runs pull and leaves 3 characters waiting for the next read.
    return client.input.size() <= kMaxLine;
}

}  // namespace cardsim
