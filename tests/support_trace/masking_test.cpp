// What the support trace writes of a host message or a card command: the
// PIN and the PIN block masked wherever they stand, the length kept, and
// everything else as it was.
#include <gtest/gtest.h>

#include <array>
#include <string>

#include "card/exchange_trace.h"
#include "support_trace/message_mask.h"

namespace {

using webatm::support::MessageMask;

TEST(MessageMask, SecretPropertiesAreMaskedInEveryPlaceAMessageHoldsThem) {
    struct Case {
        const char* request;
        const char* answer;
        const char* maskedRequest;
        const char* maskedAnswer;
    };
    const Case cases[] = {
        {R"({"type":"set","id":3,"name":"Pin","value":"123456"})",
         R"({"type":"set","id":3,"ok":true,"changed":{"Pin":"123456FFFFFFFFFF"}})",
         R"({"type":"set","id":3,"name":"Pin","value":"******"})",
         R"({"type":"set","id":3,"ok":true,"changed":{"Pin":"****************"}})"},
        {R"({"type":"get","id":4,"name":"baBuf"})", R"({"type":"get","id":4,"ok":true,"value":"123456FFFFFFFFFF"})",
         R"({"type":"get","id":4,"name":"baBuf"})", R"({"type":"get","id":4,"ok":true,"value":"****************"})"},
        {R"({"type":"hello","id":0,"protocol":1,"origin":"https://a.example"})",
         R"({"type":"hello","id":0,"ok":true,"properties":{"Pin":"12","baBuf":"","money":"100"}})",
         R"({"type":"hello","id":0,"protocol":1,"origin":"https://a.example"})",
         R"({"type":"hello","id":0,"ok":true,"properties":{"Pin":"**","baBuf":"","money":"100"}})"},
        // Other properties, and the value of a read of one, stay as they are.
        {R"({"type":"get","id":5,"name":"money"})", R"({"type":"get","id":5,"ok":true,"value":"123456"})",
         R"({"type":"get","id":5,"name":"money"})", R"({"type":"get","id":5,"ok":true,"value":"123456"})"},
        {R"({"type":"set","id":6,"name":"Pin","value":123456})", R"({"type":"error","id":6,"ok":false})",
         R"({"type":"set","id":6,"name":"Pin","value":"*"})", R"({"type":"error","id":6,"ok":false})"},
        // What is no JSON object is written as its length alone.
        {R"({"type":"set","name":"Pin","value":"123456")", R"(not json 123456)", "<43 bytes, no JSON object>",
         "<15 bytes, no JSON object>"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.request);
        MessageMask mask;
        EXPECT_EQ(mask.request(c.request), c.maskedRequest);
        EXPECT_EQ(mask.answer(c.answer), c.maskedAnswer);
    }
}

TEST(MessageMask, OnlyTheAnswerToTheSecretReadIsMasked) {
    MessageMask mask;
    mask.request(R"({"type":"get","id":7,"name":"Pin"})");
    mask.request(R"({"type":"get","id":8,"name":"issueNo"})");
    EXPECT_EQ(mask.answer(R"({"type":"get","id":8,"ok":true,"value":"05012345"})"),
              R"({"type":"get","id":8,"ok":true,"value":"05012345"})");
    EXPECT_EQ(mask.answer(R"({"type":"get","id":7,"ok":true,"value":"1234"})"),
              R"({"type":"get","id":7,"ok":true,"value":"****"})");
    // Answered once: a later answer of the same id is another request's.
    EXPECT_EQ(mask.answer(R"({"type":"get","id":7,"ok":true,"value":"1234"})"),
              R"({"type":"get","id":7,"ok":true,"value":"1234"})");
}

TEST(ExchangeTrace, CommandsThatCarryAPinBlockHaveTheirDataMasked) {
    struct Case {
        std::vector<unsigned char> command;
        const char* traced;
    };
    const Case cases[] = {
        {{0x00, 0x20, 0x00, 0x10, 0x08, 0x12, 0x34, 0x56, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}, "0020001008****************"},
        {{0x00, 0xD2, 0x01, 0x04, 0x08, 0x65, 0x43, 0x21, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}, "00D2010408****************"},
        {{0x00, 0x24, 0x00, 0x10, 0x02, 0x12, 0x34}, "0024001002****"},
        {{0x00, 0x20, 0x00, 0x10}, "00200010"},
        {{0x00, 0xA4, 0x02, 0x00, 0x02, 0x10, 0x01}, "00A40200021001"},
        {{0x00, 0xB2, 0x01, 0x04, 0x00}, "00B2010400"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(webatm::maskedCommandHex(c.command.data(), static_cast<uint32_t>(c.command.size())), c.traced);
    }
}

}  // namespace
