// webatm-cardsim-ctl SOCKET COMMAND...: sends one command to webatm-cardsim's
// control socket and prints the reply. Exit status 0 for an "ok" reply.
#include <cstdio>
#include <string>

#include "cardsim/control_client.h"

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: webatm-cardsim-ctl SOCKET pull|insert [PROFILE]|messages|state|quit\n");
        return 2;
    }
    std::string command = argv[2];
    for (int i = 3; i < argc; ++i) command += std::string(" ") + argv[i];
    const cardsim::ControlClient client(argv[1]);
    const std::optional<std::string> reply = client.request(command);
    if (!reply) {
        std::fprintf(stderr, "webatm-cardsim-ctl: %s\n", client.lastError().c_str());
        return 1;
    }
    std::printf("%s\n", reply->c_str());
    return reply->rfind("ok", 0) == 0 ? 0 : 1;
}
