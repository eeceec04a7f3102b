// The answers as the extension reads them.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <set>

#include "host/answers.h"

namespace webatm::native {
namespace {

using nlohmann::json;

TEST(Answers, CarryTypeIdOkAndTheirFields) {
    PropertyValues values = {{"uiSW12", int32_t{36864}}, {"money", std::string("1000")}};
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

TEST(Answers, EveryErrorCodeHasItsOwnWireName) {
    std::set<std::string_view> seen;
    for (const ErrorCodeName& entry : errorCodeNames()) {
        EXPECT_EQ(wireName(entry.code), entry.name);
        EXPECT_TRUE(seen.insert(entry.name).second) << entry.name;
    }
}

}  // namespace
}  // namespace webatm::native
