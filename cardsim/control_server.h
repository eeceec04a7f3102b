// The listening side of the control interface: a Unix stream socket that
// takes one-line commands and answers each with one line. Clients may send
// several commands on one connection.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include <poll.h>

namespace cardsim {

class ControlServer {
public:
    using Handler = std::function<std::string(std::string_view command)>;

    ControlServer() = default;
    ControlServer(const ControlServer&) = delete;
    ControlServer& operator=(const ControlServer&) = delete;
    ~ControlServer();

    bool listen(const std::string& path, std::string* error);

    // Adds the sockets to watch to fds.
    void addPollFds(std::vector<pollfd>& fds) const;

    // Accepts new clients and answers every complete line that arrived on
    // the sockets that fds marks as ready.
    void service(const std::vector<pollfd>& fds, const Handler& handler);

private:
    struct Client {
        int fd;
        std::string input;
    };
    // False when the client is to be dropped.
    static bool serviceClient(Client& client, const Handler& handler);

    std::string path_;
    int listenFd_ = -1;
    std::vector<Client> clients_;
};

}  // namespace cardsim
