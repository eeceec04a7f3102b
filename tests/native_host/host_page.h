// A page's side of a webatm-host connection, as the extension drives it:
// hello, property reads and writes, method calls, and the page's mirror of
// the state kept from the answers alone.
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>

#include "tests/native_host/host_process.h"
#include "webatm/settings.h"

namespace webatm::native::test {

inline std::string allowedOrigin() { return std::string("https://") + settings::kAllowURL; }

class HostPage {
public:
    // Starts a host with the headless toolkit and the extra environment.
    explicit HostPage(const std::map<std::string, std::string>& environment = {}) {
        std::map<std::string, std::string> variables = {{"WEBATM_TOOLKIT", "headless"}};
        for (const auto& [name, value] : environment) variables[name] = value;
        std::string error;
        host_ = HostProcess::start(WEBATM_HOST_PATH, variables, &error);
        EXPECT_TRUE(host_) << error;
    }

    HostProcess& host() { return *host_; }

    // The hello; the answer, whose properties start the mirror.
    json hello(const std::string& origin = allowedOrigin()) {
        json answer = exchange({{"type", "hello"}, {"protocol", 1}, {"origin", origin}});
        if (answer.contains("properties")) mirror_ = answer["properties"];
        return answer;
    }
    // The request with the next id; the answer, its changes taken into the mirror.
    json exchange(json request) {
        request["id"] = ++lastId_;
        std::optional<json> answer = host_ ? host_->request(request, std::chrono::seconds(60)) : std::nullopt;
        EXPECT_TRUE(answer) << "no answer to " << request.dump();
        if (!answer) return json();
        EXPECT_EQ((*answer)["id"], lastId_) << answer->dump();
        if (answer->contains("changed")) {
            for (const auto& [name, value] : (*answer)["changed"].items()) mirror_[name] = value;
        }
        return *answer;
    }

    json get(const std::string& name) { return exchange({{"type", "get"}, {"name", name}}); }
    json set(const std::string& name, const json& value) {
        return exchange({{"type", "set"}, {"name", name}, {"value", value}});
    }
    json call(const std::string& method) { return exchange({{"type", "call"}, {"method", method}}); }

    // The value of a property, or of a method's result; null on an error answer.
    json value(const std::string& name) { return get(name).value("value", json()); }
    json result(const std::string& method) { return call(method).value("result", json()); }

    const json& mirror() const { return mirror_; }
    int64_t lastId() const { return lastId_; }

private:
    std::unique_ptr<HostProcess> host_;
    json mirror_ = json::object();
    int64_t lastId_ = 0;
};

// The code of an error answer, or "" for an answer that is none.
inline std::string errorCode(const json& answer) {
    if (answer.value("type", "") != "error" || answer.value("ok", true)) return "";
    return answer["error"].value("code", "");
}

}  // namespace webatm::native::test
