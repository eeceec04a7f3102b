// The page's web server, as the stand-in reaches it: a local command run once
// per request (XMLHttpRequest) with the method, the address as the page gave
// it and the request body as its three arguments; what it writes to standard
// output is the response body, and it answers 200 when it exits with 0,
// 500 otherwise.
#ifndef WEBATM_HOST_PAGE_SERVER_H
#define WEBATM_HOST_PAGE_SERVER_H

#include <string>

namespace webatm::host {

struct ServerReply {
    int status = 0;  // 0: the request did not reach a server
    std::string body;
};

ServerReply askServer(const std::string& command, const std::string& method,
                      const std::string& url, const std::string& body);

}  // namespace webatm::host

#endif
