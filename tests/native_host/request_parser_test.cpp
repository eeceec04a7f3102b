// The message reader: what each body becomes, and the error that answers
// every body that is no request.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "host/request_parser.h"
#include "host/utf8.h"

namespace webatm::native {
namespace {

// A body parseRequest must reject, with the error it must give. An empty id means that none could
// be read from the body, so the answer cannot name its request.
struct ErrorCase {
    const char* what;
    std::string body;
    ErrorCode code;
    std::optional<int64_t> id;
};

// The cases fix the order of the checks. UTF-8 comes before JSON: a complete object followed by a
// cut sequence is BadUtf8, not BadJson. The id comes before the type, so a missing or unknown type
// still reports id 7. 18446744073709551615 is 2^64 - 1, which fits an unsigned 64-bit number but
// not the signed id.
const ErrorCase kErrors[] = {
    {"a byte that starts no UTF-8 sequence", "{\"type\":\"get\",\"id\":1,\"name\":\"\xff\"}", ErrorCode::BadUtf8, {}},
    {"an overlong form", "{\"type\":\"get\",\"id\":1,\"name\":\"\xc0\xaf\"}", ErrorCode::BadUtf8, {}},
    {"a surrogate", "{\"type\":\"get\",\"id\":1,\"name\":\"\xed\xa0\x80\"}", ErrorCode::BadUtf8, {}},
    {"a cut sequence at the end", "{\"a\":1}\xe6\x97", ErrorCode::BadUtf8, {}},
    {"an empty body", "", ErrorCode::BadJson, {}},
    {"cut JSON", R"({"type":"get","id":1)", ErrorCode::BadJson, {}},
    {"JSON with trailing bytes", R"({"type":"get","id":1} x)", ErrorCode::BadJson, {}},
    {"an array", R"([{"type":"get","id":1}])", ErrorCode::BadJson, {}},
    {"a string", R"("hello")", ErrorCode::BadJson, {}},
    {"no id", R"({"type":"get","name":"iNoR"})", ErrorCode::BadField, {}},
    {"a string id", R"({"type":"get","id":"1","name":"iNoR"})", ErrorCode::BadField, {}},
    {"a fractional id", R"({"type":"get","id":1.5,"name":"iNoR"})", ErrorCode::BadField, {}},
    {"an id over 64 bits", R"({"type":"get","id":18446744073709551615,"name":"iNoR"})", ErrorCode::BadField, {}},
    {"no type", R"({"id":7,"name":"iNoR"})", ErrorCode::BadField, 7},
    {"a type that is no string", R"({"type":1,"id":7})", ErrorCode::BadField, 7},
    {"an unknown type", R"({"type":"invoke","id":7})", ErrorCode::UnknownType, 7},
    {"a type in other case", R"({"type":"GET","id":7,"name":"iNoR"})", ErrorCode::UnknownType, 7},
    {"hello without origin", R"({"type":"hello","id":1,"protocol":1})", ErrorCode::BadField, 1},
    {"hello with a string protocol", R"({"type":"hello","id":1,"protocol":"1","origin":"https://a"})",
     ErrorCode::BadField, 1},
    {"hello with an origin that is no string", R"({"type":"hello","id":1,"protocol":1,"origin":null})",
     ErrorCode::BadField, 1},
    {"get without name", R"({"type":"get","id":2})", ErrorCode::BadField, 2},
    {"get with a number for name", R"({"type":"get","id":2,"name":3})", ErrorCode::BadField, 2},
    {"set without value", R"({"type":"set","id":3,"name":"money"})", ErrorCode::BadField, 3},
    {"set without name", R"({"type":"set","id":3,"value":"1"})", ErrorCode::BadField, 3},
    {"call without method", R"({"type":"call","id":4})", ErrorCode::BadField, 4},
    {"call with an array for method", R"({"type":"call","id":4,"method":["ConnectCard"]})", ErrorCode::BadField, 4},
};

TEST(RequestParser, AnswersEveryBodyThatIsNoRequestWithItsError) {
    for (const ErrorCase& c : kErrors) {
        ParsedRequest parsed = parseRequest(c.body);
        const auto* error = std::get_if<RequestError>(&parsed);
        // The checks below dereference the pointer, so a body wrongly accepted as a request ends
        // the test here.
        ASSERT_NE(error, nullptr) << c.what;
        EXPECT_EQ(wireName(error->code), wireName(c.code)) << c.what;
        EXPECT_EQ(error->id, c.id) << c.what;
        EXPECT_FALSE(error->message.empty()) << c.what;
    }
}

// The digits are put where different checks stop: in a broken number, in an object never closed,
// in an id of the wrong type, as an unknown type, and before a byte that is not UTF-8. The message
// must leave them out in each case, including those where the parser has already read the field.
TEST(RequestParser, NeverRepeatsWhatThePageSentInAnError) {
    // Malformed messages around a PIN: the library's own error text would quote it.
    const std::string bodies[] = {
        R"({"type":"set","id":3,"name":"Pin","value":123456x})",
        R"({"type":"set","id":3,"name":"Pin","value":"123456")",
        R"({"type":"set","id":"123456","name":"Pin"})",
        R"({"type":"123456","id":3})",
        "{\"type\":\"set\",\"id\":3,\"name\":\"Pin\",\"value\":\"123456\xff\"}",
    };
    for (const std::string& body : bodies) {
        ParsedRequest parsed = parseRequest(body);
        const auto* error = std::get_if<RequestError>(&parsed);
        ASSERT_NE(error, nullptr) << body;
        EXPECT_EQ(error->message.find("123456"), std::string::npos) << error->message;
    }
}

TEST(RequestParser, TypesEachRequest) {
    ParsedRequest hello = parseRequest(R"({"type":"hello","id":1,"protocol":1,"origin":"https://bank.example"})");
    // std::get throws when the variant holds the other alternative, so the kind is asserted before
    // each access.
    ASSERT_TRUE(std::holds_alternative<Request>(hello));
    const Request& request = std::get<Request>(hello);
    EXPECT_EQ(request.id, 1);
    EXPECT_EQ(std::get<HelloRequest>(request.body).protocol, 1);
    EXPECT_EQ(std::get<HelloRequest>(request.body).origin, "https://bank.example");

    // Fields may come in any order, a negative id is accepted, and a field the request does not
    // use, here "extra", is ignored.
    ParsedRequest get = parseRequest(R"({"id":-2,"name":"uiSW12","type":"get","extra":[1]})");
    ASSERT_TRUE(std::holds_alternative<Request>(get));
    EXPECT_EQ(std::get<Request>(get).id, -2);
    EXPECT_EQ(std::get<GetRequest>(std::get<Request>(get).body).name, "uiSW12");

    // 2^53 - 1, the largest integer up to which a JavaScript number is exact. It must come through
    // unchanged, without being rounded or cut to 32 bits.
    ParsedRequest call = parseRequest(R"({"type":"call","id":9007199254740991,"method":"ConnectCard"})");
    ASSERT_TRUE(std::holds_alternative<Request>(call));
    EXPECT_EQ(std::get<Request>(call).id, 9007199254740991);
    EXPECT_EQ(std::get<CallRequest>(std::get<Request>(call).body).method, "ConnectCard");
}

TEST(RequestParser, KeepsTheKindOfASetValue) {
    struct Case {
        // JSON source text, placed unquoted into the message below, so the string cases bring
        // their own quotes.
        const char* json;
        PageValue value;
    };
    // Numbers arrive as doubles, 16 as 16.0. Null, arrays and objects still make a valid set
    // request, holding UnusableValue, whereas a set with no value at all is a BadField error. The
    // escaped NUL must survive: the expected string is built with length 3, as one made from the
    // bare literal would end after "a".
    const Case cases[] = {
        {R"("1000")", std::string("1000")},
        {R"("")", std::string()},
        {R"("a\u0000b")", std::string("a\0b", 3)},
        {R"("交易")", std::string("交易")},
        {"16", 16.0},
        {"-3.75", -3.75},
        {"1e300", 1e300},
        {"true", true},
        {"false", false},
        {"null", UnusableValue{}},
        {"[16]", UnusableValue{}},
        {R"({"v":16})", UnusableValue{}},
    };
    for (const Case& c : cases) {
        ParsedRequest parsed = parseRequest(std::string(R"({"type":"set","id":3,"name":"bPq","value":)") + c.json + "}");
        ASSERT_TRUE(std::holds_alternative<Request>(parsed)) << c.json;
        EXPECT_EQ(std::get<SetRequest>(std::get<Request>(parsed).body).value, c.value) << c.json;
    }
}

// The cases sit on both sides of each limit: the first and last code points of a sequence length,
// the edges of the surrogate range, and U+10FFFF.
TEST(Utf8, AcceptsWhatRfc3629AllowsAndNothingElse) {
    struct Case {
        std::string text;
        bool valid;
    };
    // The same code point can appear twice: U+07FF is valid as two bytes, df bf, and refused as
    // the three bytes e0 9f bf. A check of lead and continuation bytes alone would accept the
    // second form. The byte f5 is refused as a lead because sequences starting with it would lie
    // above U+10FFFF.
    const Case cases[] = {
        {"", true},
        {"ascii", true},
        {"\xc2\x80", true},                 // U+0080
        {"\xdf\xbf", true},                 // U+07FF
        {"\xe0\xa0\x80", true},             // U+0800
        {"\xed\x9f\xbf", true},             // U+D7FF, below the surrogates
        {"\xee\x80\x80", true},             // U+E000, above them
        {"\xf0\x90\x80\x80", true},         // U+10000
        {"\xf4\x8f\xbf\xbf", true},         // U+10FFFF
        {std::string("a\0b", 3), true},     // NUL is a character
        {"\x80", false},                    // a lone continuation byte
        {"\xc1\xbf", false},                // overlong U+007F
        {"\xe0\x9f\xbf", false},            // overlong U+07FF
        {"\xf0\x8f\xbf\xbf", false},        // overlong U+FFFF
        {"\xed\xa0\x80", false},            // U+D800
        {"\xf4\x90\x80\x80", false},        // U+110000
        {"\xf5\x80\x80\x80", false},
        {"\xe6\x97", false},                // cut
        {"\xe6\x97\x41", false},            // a non-continuation inside
        {"\xfe", false},
    };
    // PrintToString escapes bytes that cannot be printed, so a failing case can be recognised in
    // the output even when its text is not valid UTF-8.
    for (const Case& c : cases) EXPECT_EQ(isValidUtf8(c.text), c.valid) << testing::PrintToString(c.text);
}

}  // namespace
}  // namespace webatm::native
