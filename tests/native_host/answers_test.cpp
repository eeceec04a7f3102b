// The answers as the extension reads them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <nlohmann/json.hpp>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "host/answers.h"

namespace webatm::native {
namespace {

using nlohmann::json;

TEST(Answers, CarryTypeIdOkAndTheirFields) {
    PropertyValues values = {{"uiSW12", int32_t{36864}}, {"money", std::string("1000")}};
    // Both sides are parsed before they are compared, so key order and spacing don't matter.
    json hello = json::parse(helloAnswer(1, true, values));
    EXPECT_EQ(hello, json::parse(R"({"type":"hello","id":1,"ok":true,"protocol":1,"version":")" +
                                 std::string(hostVersion()) +
                                 R"(","allowed":true,"properties":{"uiSW12":36864,"money":"1000"}})"));
    EXPECT_EQ(json::parse(getAnswer(2, int32_t{-1001})), json::parse(R"({"type":"get","id":2,"ok":true,"value":-1001})"));
    EXPECT_EQ(json::parse(setAnswer(3, {})), json::parse(R"({"type":"set","id":3,"ok":true,"changed":{}})"));
    EXPECT_EQ(json::parse(callAnswer(4, 1016, {{"SupportURL", std::string("0")}})),
              json::parse(R"({"type":"call","id":4,"ok":true,"result":1016,"changed":{"SupportURL":"0"}})"));
}

TEST(Answers, AnErrorWithoutAReadableIdHasANullId) {
    EXPECT_EQ(json::parse(errorAnswer(std::nullopt, ErrorCode::BadJson, "the message is no JSON object")),
              json::parse(R"({"type":"error","id":null,"ok":false,
                              "error":{"code":"bad-json","message":"the message is no JSON object"}})"));
    EXPECT_EQ(json::parse(errorAnswer(5, ErrorCode::Busy, "m"))["error"]["code"], "busy");
}

TEST(Answers, TextThatIsNoUtf8GoesOutAsReplacementCharacters) {
    // Card data is bytes; the answer must still be JSON the browser accepts.
    std::string answer = getAnswer(2, std::string("A\xff" "B"));
    json parsed = json::parse(answer);
    EXPECT_EQ(parsed["value"], "A\xef\xbf\xbd" "B");
}

// The codes of the error table in docs/native-messaging.md, in its order.
std::vector<std::string> documentedErrorCodes() {
    std::ifstream file(WEBATM_PROTOCOL_DOC);
    std::string line;
    // Stops at the table's heading or at the end of the file. A file that doesn't open ends the
    // loop at once and leaves the list empty, which the test catches before comparing.
    while (std::getline(file, line) && line != "| code | when | example answer |") {}
    std::getline(file, line);  // the rule under the heading
    std::vector<std::string> codes;
    // Captures the code between the backquotes of the first column. The first line that doesn't
    // match ends the table, so a blank line between rows would cut the list short.
    const std::regex row(R"(^\| `([a-z0-9-]+)` \|)");
    std::smatch match;
    while (std::getline(file, line) && std::regex_search(line, match, row)) codes.push_back(match[1]);
    return codes;
}

TEST(Answers, EveryErrorCodeGoesOutUnderItsDocumentedName) {
    const std::vector<std::string> documented = documentedErrorCodes();
    ASSERT_FALSE(documented.empty()) << "no error table in " << WEBATM_PROTOCOL_DOC;
    std::vector<std::string> listed;
    for (const ErrorCodeName& entry : errorCodeNames()) listed.emplace_back(entry.name);
    // Compares order as well as names, so a new code belongs at the same place in both lists.
    EXPECT_EQ(listed, documented);
    // Every value of the type by itself, not through the list: each has
    // one documented name, no two the same.
    std::set<std::string> named;
    // The counter is an int because a uint8_t would wrap from 255 to 0 and never pass the bound.
    for (int value = 0; value <= UINT8_MAX; ++value) {
        const std::string name(wireName(static_cast<ErrorCode>(value)));
        // Many values may share this name, so it is kept out of the uniqueness check.
        if (name == "internal") continue;
        EXPECT_NE(std::find(documented.begin(), documented.end(), name), documented.end()) << name;
        EXPECT_TRUE(named.insert(name).second) << name << " names two codes";
    }
    // Equal sizes mean that every documented name was reached by some value. As "internal" never
    // enters the set, a table row for it would make this fail.
    EXPECT_EQ(named.size(), documented.size());
}

}  // namespace
}  // namespace webatm::native
