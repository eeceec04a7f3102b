// The card hand over the emulated card's control socket: one command line,
// one reply line ("ok ..."). The reader service notices a change only when
// it next polls the reader, so every move waits in real time before the
// person goes on.
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <thread>

#include "ui/headless/person.h"

namespace webatm::ui::headless {
namespace {

// One connection to the control socket, closed with the object. If the constructor fails at any
// point fd_ stays or becomes -1, and send and receiveLine then report failure.
class Connection {
public:
    explicit Connection(const std::string& path) {
        sockaddr_un address{};
        // The path must fit together with its terminating zero, which the copy below includes.
        if (path.size() >= sizeof(address.sun_path)) return;
        address.sun_family = AF_UNIX;
        std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
        fd_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (fd_ >= 0 && ::connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0) {
            ::close(fd_);
            fd_ = -1;
        }
    }
    ~Connection() {
        if (fd_ >= 0) ::close(fd_);
    }
    // A copy would close the same descriptor a second time.
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    bool send(const std::string& line) {
        std::string out = line + "\n";
        std::size_t sent = 0;
        while (fd_ >= 0 && sent < out.size()) {
            // A stream socket may take only part of the data, so the loop sends the rest.
            // MSG_NOSIGNAL turns a closed peer into an error return instead of a SIGPIPE that
            // would end the process.
            ssize_t n = ::send(fd_, out.data() + sent, out.size() - sent, MSG_NOSIGNAL);
            if (n <= 0) return false;
            sent += static_cast<std::size_t>(n);
        }
        return fd_ >= 0;
    }

    // One reply line, at most 4 KiB.
    std::optional<std::string> receiveLine() {
        std::string line;
        char c;
        // Reading byte by byte stops exactly at the newline, which is not returned. A peer that
        // closes before it, or 4096 bytes without one, gives nullopt.
        while (fd_ >= 0 && line.size() < 4096) {
            ssize_t n = ::recv(fd_, &c, 1, 0);
            if (n <= 0) return std::nullopt;
            if (c == '\n') return line;
            line.push_back(c);
        }
        return std::nullopt;
    }

private:
    int fd_ = -1;
};

}  // namespace

SocketCardHand::SocketCardHand(std::string socketPath, double settleSeconds)
    : path_(std::move(socketPath)), settleSeconds_(settleSeconds) {}

std::optional<std::string> SocketCardHand::command(const std::string& line) {
    // Each command has its own connection, which ends on return.
    Connection connection(path_);
    if (!connection.send(line)) return std::nullopt;
    return connection.receiveLine();
}

void SocketCardHand::pull() {
    // The reply is not looked at; settle asks for the resulting state instead.
    command("pull");
    settle(false);
}

void SocketCardHand::insert() {
    command("insert");
    settle(true);
}

void SocketCardHand::insertOther(const std::string& profile) {
    command("insert " + profile);
    settle(true);
}

void SocketCardHand::settle(bool wantPresent) {
    const std::string expected = wantPresent ? "ok present" : "ok absent";
    for (int i = 0; i < 50; ++i) {
        // A failed command gives nullopt, which equals no string and so counts as not there yet.
        // After 50 tries, about five seconds of pauses, the person goes on regardless.
        if (command("state") == expected) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    // Slept in either case, on top of the polling above.
    std::this_thread::sleep_for(std::chrono::duration<double>(settleSeconds_));
}

}  // namespace webatm::ui::headless
