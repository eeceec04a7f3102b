// A host message as the support trace writes it: the PIN and the PIN block
// (the properties Pin and baBuf) with every character replaced by '*', the
// length kept, wherever they stand: a write's value, a read's answer, the
// changed properties and the hello's properties.
#pragma once

#include <set>
#include <string>
#include <string_view>

namespace webatm::support {

class MessageMask {
public:
    // A request: secret values masked; a read or write of a secret property
    // is remembered, so its answer's value is masked too.
    std::string request(std::string_view body);
    std::string answer(std::string_view message);

private:
    std::set<long long> secretIds_;
};

bool isSecretProperty(std::string_view name);

}  // namespace webatm::support
