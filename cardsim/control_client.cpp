/*
 * Speaks the line protocol of the control socket: request() opens a new connection for each
 * command, sends one line, reads one line back and closes. The command methods build the text and
 * have the reply judged by ok(), hexList() or, for the state, present(). A failure leaves its
 * reason in lastError_, which is mutable so that const methods can set it. Success does not clear
 * it, so read it only after a failed call.
 */
#include "cardsim/control_client.h"

#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <thread>

#include "cardsim/unix_socket.h"

namespace cardsim {

std::optional<std::string> ControlClient::request(std::string_view command) const {
    const int fd = connectUnix(socketPath_, &lastError_);
    if (fd < 0) return std::nullopt;
    const std::string line = std::string(command) + "\n";
    std::size_t sent = 0;
    while (sent < line.size()) {
        // send() may take just part of the line, hence the loop. MSG_NOSIGNAL turns a vanished
        // peer into an error return instead of a SIGPIPE, which would by default end the process.
        const ssize_t n = ::send(fd, line.data() + sent, line.size() - sent, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            lastError_ = "the control socket closed while sending";
            ::close(fd);
            return std::nullopt;
        }
        sent += static_cast<std::size_t>(n);
    }
    std::string reply;
    char chunk[4096];
    while (reply.find('\n') == std::string::npos) {
        const ssize_t n = ::recv(fd, chunk, sizeof chunk, 0);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            lastError_ = "the control socket closed before the reply";
            ::close(fd);
            return std::nullopt;
        }
        reply.append(chunk, static_cast<std::size_t>(n));
    }
    ::close(fd);
    reply.erase(reply.find('\n'));
    return reply;
}

bool ControlClient::ok(std::string_view command) const {
    const std::optional<std::string> reply = request(command);
    if (reply && *reply != "ok") lastError_ = *reply;
    // An empty optional never equals "ok", so an unreachable program gives false and keeps the
    // reason request() stored.
    return reply == "ok";
}

bool ControlClient::pull() const { return ok("pull"); }
bool ControlClient::insert() const { return ok("insert"); }
// The program at the other end loads the profile, so the path has to be valid there.
bool ControlClient::insert(const std::string& profilePath) const { return ok("insert " + profilePath); }
bool ControlClient::quit() const { return ok("quit"); }

std::optional<bool> ControlClient::present() const {
    const std::optional<std::string> reply = request("state");
    if (reply == "ok present") return true;
    if (reply == "ok absent") return false;
    if (reply) lastError_ = *reply;
    return std::nullopt;
}

bool ControlClient::pullAfter(unsigned exchanges) const {
    return ok("pull-after " + std::to_string(exchanges));
}

bool ControlClient::dropAfter(unsigned exchanges, unsigned answerBytes) const {
    return ok("drop-after " + std::to_string(exchanges) + " " + std::to_string(answerBytes));
}

std::optional<std::vector<Bytes>> ControlClient::messages() const { return hexList("messages"); }
std::optional<std::vector<Bytes>> ControlClient::commandHeaders() const { return hexList("headers"); }

std::optional<std::vector<Bytes>> ControlClient::hexList(std::string_view command) const {
    const std::optional<std::string> reply = request(command);
    if (!reply || reply->rfind("ok", 0) != 0) {
        if (reply) lastError_ = *reply;
        return std::nullopt;
    }
    std::vector<Bytes> messages;
    // "ok A1 B2" leaves " A1 B2" here. A bare "ok" leaves nothing and gives an empty list, which
    // callers can tell from no value.
    std::string_view rest = std::string_view(*reply).substr(2);
    while (!rest.empty()) {
        // When only spaces are left, find_first_not_of() gives npos; the min cuts that to the
        // remaining length, because remove_prefix() past the end is undefined.
        rest.remove_prefix(std::min(rest.find_first_not_of(' '), rest.size()));
        const std::string_view word = rest.substr(0, rest.find(' '));
        rest.remove_prefix(word.size());
        if (word.empty()) continue;
        std::optional<Bytes> message = fromHex(word);
        if (!message) {
            lastError_ = "malformed reply: " + *reply;
            return std::nullopt;
        }
        messages.push_back(std::move(*message));
    }
    return messages;
}

bool ControlClient::waitUntilReachable(std::chrono::milliseconds timeout) const {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (true) {
        // Tests whether a state came back, not its value: "ok absent" counts as reachable too. A
        // timeout of zero still gets one attempt.
        if (present()) return true;
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
}

}  // namespace cardsim
