// Unix stream sockets of the control interface: the listening end of the
// card program and the connecting end of its clients.
#pragma once

#include <string>

namespace cardsim {

// A socket listening on path; -1 with a reason when it cannot. A stale
// socket file is replaced, one that a live program listens on is not.
int listenUnix(const std::string& path, std::string* error);

// A socket connected to path; -1 with a reason when nothing listens.
int connectUnix(const std::string& path, std::string* error);

}  // namespace cardsim
