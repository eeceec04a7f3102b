// webatm-host over pipes, as a browser drives it, where no card is needed:
// the hello and the site check, property reads and writes with the
// plug-in's conversions, bad input of every kind, the order of answers, the
// end of the input or by a signal, and the log.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "card/properties.h"
#include "host/connection.h"
#include "tests/native_host/framing.h"
#include "tests/native_host/host_page.h"

namespace webatm::native::test {
namespace {

// Each origin is tried in a new HostPage, because a host accepts one hello and answers a second
// with no-hello. The allowed origin is given as many properties as scriptProperties lists, each in
// its own JSON kind; a refused one is given SupportURL alone, at "0".
TEST(HostHello, AnAllowedOriginReadsEveryPropertyARefusedOneOnlySupportUrl) {
    HostPage allowed;
    json answer = allowed.hello();
    EXPECT_EQ(answer["type"], "hello");
    EXPECT_EQ(answer["ok"], true);
    EXPECT_EQ(answer["protocol"], 1);
    EXPECT_TRUE(answer["version"].is_string());
    EXPECT_EQ(answer["allowed"], true);
    ASSERT_EQ(answer["properties"].size(), kPropertyCount);
    for (const Property& property : scriptProperties()) {
        // Indexing a mutable json by a name it lacks inserts null, which is neither integer nor
        // string, so a property absent from the answer fails the type check below under its own
        // name.
        const json& value = answer["properties"][property.name];
        EXPECT_TRUE(property.type == PropertyType::Integer ? value.is_number_integer() : value.is_string())
            << property.name;
    }
    EXPECT_EQ(answer["properties"]["InquiryTxnID"], "2500");

    struct Origin {
        std::string origin;
        bool allowed;
    };
    std::string inCapitals = allowedOrigin();
    // toupper takes an int in the range of unsigned char; a plain char may be negative, hence the
    // cast before the call.
    for (char& c : inCapitals) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    // The third entry begins with the allowed host but belongs to another domain, so comparing by
    // prefix would let it through. The fourth has the right host under the wrong scheme. "null" is
    // what browsers send for an opaque origin.
    const Origin origins[] = {
        {inCapitals, true},  // the host compared without case, the scheme too
        {"https://elsewhere.example", false},
        {"https://" WEBATM_ALLOW_HOST ".elsewhere.example", false},
        {"http://" WEBATM_ALLOW_HOST, false},
        {"chrome-extension://abcdefghijklmnop", false},
        {"", false},
        {"null", false},
    };
    for (const Origin& o : origins) {
        HostPage page;
        json other = page.hello(o.origin);
        EXPECT_EQ(other["allowed"], o.allowed) << o.origin;
        if (o.allowed) EXPECT_EQ(other["properties"].size(), kPropertyCount) << o.origin;
        else EXPECT_EQ(other["properties"], json({{"SupportURL", "0"}})) << o.origin;
    }
}

TEST(HostHello, ComesFirstAndOnlyOnce) {
    HostPage page;
    EXPECT_EQ(errorCode(page.get("iNoR")), "no-hello");
    EXPECT_EQ(errorCode(page.call("ConnectReader")), "no-hello");
    // A hello that fails does not use up the one allowed: protocol 2 is answered with bad-field,
    // and the proper hello after it still succeeds.
    EXPECT_EQ(errorCode(page.exchange({{"type", "hello"}, {"protocol", 2}, {"origin", allowedOrigin()}})),
              "bad-field");
    EXPECT_EQ(page.hello()["ok"], true);
    // The repeated hello is refused without ending the session, as the read after it shows.
    EXPECT_EQ(errorCode(page.hello()), "no-hello");
    EXPECT_EQ(page.value("iNoR"), 0);
}

TEST(HostProperties, WritesTakeThePluginsConversions) {
    struct Case {
        const char* name;
        json value;
        json readBack;  // null: refused with bad-value
    };
    // Fractions are cut toward zero (16.9 gives 16, -3.7 gives -3), and 1e10, beyond 32 bits,
    // gives INT32_MIN. Text ends at a NUL and is cut at 255 bytes. The literal "12\0" "34" is
    // split because \034 would be read as one octal escape; its length 5 keeps the NUL and what
    // follows it.
    const Case cases[] = {
        {"bPq", 16, 16},
        {"bPq", 16.9, 16},
        {"bPq", -3.7, -3},
        {"bPq", 1e10, INT32_MIN},
        {"bPq", true, 1},
        {"bPq", false, 0},
        {"bPq", "16", nullptr},
        {"bPq", nullptr, nullptr},
        {"bPq", json::array({16}), nullptr},
        {"FdId", "1000", "1000"},
        {"FdId", std::string("12\0" "34", 5), "12"},
        {"FdId", std::string(300, '7'), std::string(255, '7')},
        {"FdId", "交易", "交易"},
        {"FdId", 1000, nullptr},
        {"FdId", json::object(), nullptr},
        {"money", "1000", "00000000001000"},  // the amount's 14-digit form
        {"money", 1000, nullptr},
    };
    // All cases share one page, so each write meets the value the previous case left, and a
    // refusal must leave the host fit for the next one.
    HostPage page;
    page.hello();
    for (const Case& c : cases) {
        json answer = page.set(c.name, c.value);
        if (c.readBack.is_null()) {
            EXPECT_EQ(errorCode(answer), "bad-value") << c.name << " = " << c.value.dump();
            continue;
        }
        EXPECT_EQ(answer["ok"], true) << c.name << " = " << c.value.dump();
        EXPECT_EQ(page.value(c.name), c.readBack) << c.name << " = " << c.value.dump();
    }
    // The mirror built from the answers' changes agrees with every property.
    for (const auto& [name, value] : page.mirror().items()) EXPECT_EQ(page.value(name), value) << name;
}

// The steps build on each other: "changed" is the difference from what was stored before, so
// writing "1000" to FdId a second time reports an empty object. Reordering the writes changes what
// is expected.
TEST(HostProperties, ASetAnswersWithWhatChanged) {
    HostPage page;
    page.hello();
    EXPECT_EQ(page.set("FdId", "1000")["changed"], json({{"FdId", "1000"}}));
    EXPECT_EQ(page.set("FdId", "1000")["changed"], json::object());
    // The value as stored, not as sent; a write that changes another
    // property; one that changes nothing.
    EXPECT_EQ(page.set("Pin", "123456")["changed"], json({{"Pin", "123456FFFFFFFFFF"}}));
    // This has to come before the write to baReaderName: that one gives the same reader name, and
    // its answer then also reports isPullPlugReader as "False".
    EXPECT_EQ(page.set("noPullPlugReader", "Reader X")["changed"], json({{"noPullPlugReader", "Reader X"}}));
    EXPECT_EQ(page.set("baReaderName", "Reader X")["changed"],
              json({{"baReaderName", "Reader X"}, {"isPullPlugReader", "False"}}));
    EXPECT_EQ(page.set("SupportURL", "-1")["changed"], json::object());
}

// Reads and writes of known properties fail with an error, while method calls are answered
// normally with the result 1016. An unknown name is still told apart from a refused one, and
// SupportURL stays readable.
TEST(HostRefusedOrigin, GetsWhatThePluginGivesAPageOfAnotherHost) {
    HostPage page;
    page.hello("https://elsewhere.example");
    EXPECT_EQ(errorCode(page.get("Pin")), "refused");
    EXPECT_EQ(errorCode(page.set("Pin", "123456")), "refused");
    EXPECT_EQ(errorCode(page.get("nonesuch")), "unknown-name");
    EXPECT_EQ(page.value("SupportURL"), "0");
    json connect = page.call("ConnectCard");
    EXPECT_EQ(connect["result"], 1016);
    // The first call moves SupportURL from "0" to "-1". The calls in the loop below find it there
    // already, so their "changed" is empty.
    EXPECT_EQ(connect["changed"], json({{"SupportURL", "-1"}}));
    for (const char* method : {"ConnectReader", "ListReaders", "VerifyPIN", "FiscCardTransfer", "AuthenServer"}) {
        json answer = page.call(method);
        EXPECT_EQ(answer["result"], 1016) << method;
        EXPECT_EQ(answer["changed"], json::object()) << method;
    }
}

// One piece of input written to the pipe as it is, with the error it must bring. The bytes carry
// their own length prefix, since a wrong prefix is part of what is tested.
struct BadInput {
    const char* what;
    std::string bytes;
    std::string code;
    // JSON null where the answer can name no request: the message had no id, or failed before its
    // fields were read.
    json id;
    // The host skips a refused body as it comes: one that never comes ends
    // only when the input has stalled (and eats what is sent before that).
    bool stallsTheInput = false;
};

std::vector<BadInput> badInputs() {
    // 65,537 bytes, one more than 64 KiB. The body is sent in full, so once the host has skipped
    // it the next request starts on a message boundary.
    std::string tooLong = lengthPrefix(64 * 1024 + 1) + std::string(64 * 1024 + 1, ' ');
    // The id shows how far the reading got. The truncated body holds an id, but 21 bytes came
    // where 100 were announced, so the answer has null. The invalid UTF-8 one holds id 5 and also
    // gets null, whereas an unknown type, found after parsing, is answered with its id.
    return {
        {"a length over the limit", tooLong, "too-long", nullptr},
        {"a huge length, its body never sent", lengthPrefix(0xFFFFFFF0u) + "{}", "too-long", nullptr, true},
        {"a length larger than what follows", lengthPrefix(100) + R"({"type":"get","id":1})", "truncated", nullptr},
        {"invalid UTF-8", frame("{\"type\":\"get\",\"id\":5,\"name\":\"\xc3\x28\"}"), "bad-utf8", nullptr},
        {"invalid JSON", frame(R"({"type":"get",)"), "bad-json", nullptr},
        {"an empty message", frame(""), "bad-json", nullptr},
        {"an unknown type", frame(R"({"type":"invoke","id":5})"), "unknown-type", 5},
        {"no id", frame(R"({"type":"get","name":"iNoR"})"), "bad-field", nullptr},
        {"a missing field", frame(R"({"type":"get","id":6})"), "bad-field", 6},
        {"a wrongly typed field", frame(R"({"type":"call","id":7,"method":7})"), "bad-field", 7},
        {"an unknown property", frame(R"({"type":"get","id":8,"name":"pin"})"), "unknown-name", 8},
        {"an unknown method", frame(R"({"type":"call","id":9,"method":"connectcard"})"), "unknown-name", 9},
        {"the method without an operation", frame(R"({"type":"call","id":10,"method":"GetStatus"})"),
         "unknown-name", 10},
        {"a string for an integer property", frame(R"({"type":"set","id":11,"name":"uiSW12","value":"1"})"),
         "bad-value", 11},
        {"a number for a text property", frame(R"({"type":"set","id":12,"name":"FdId","value":1})"), "bad-value",
         12},
        {"a second hello", frame(R"({"type":"hello","id":13,"protocol":1,"origin":"https://x.example"})"),
         "no-hello", 13},
    };
}

// From the first method call on, the window toolkit's loop does the host's
// waiting: every end and every stall must work the same before and after.
HostPage greetedPage(bool afterCall) {
    HostPage page;
    page.hello();
    if (afterCall) page.call("GetCardStatus");
    return page;
}

TEST(HostBadInput, EachGetsItsErrorAnswerAndTheNextRequestStillWorks) {
    for (bool afterCall : {false, true}) {
        SCOPED_TRACE(afterCall ? "after a method call" : "before any call");
        HostPage page = greetedPage(afterCall);
        // A marker: reading "4321" back after each bad input shows that the same process still
        // runs with its state, and that it found the start of the next message again.
        page.set("FdId", "4321");
        for (const BadInput& input : badInputs()) {
            ASSERT_TRUE(page.host().sendBytes(input.bytes)) << input.what;
            // A truncated message is dropped once it has stalled for a second.
            std::optional<json> answer = page.host().receive(std::chrono::seconds(10));
            ASSERT_TRUE(answer) << input.what;
            EXPECT_EQ(errorCode(*answer), input.code) << input.what << ": " << answer->dump();
            EXPECT_EQ((*answer)["id"], input.id) << input.what;
            EXPECT_TRUE((*answer)["error"]["message"].is_string()) << input.what;
            if (input.stallsTheInput) {
                // The answer to the huge length comes while the host is still skipping, so having
                // received it does not mean the skipping is over. The extra half second is margin
                // beyond the host's own stall limit.
                std::this_thread::sleep_for(std::chrono::milliseconds(kStalledMessageMilliseconds + 500));
            }
            EXPECT_EQ(page.value("FdId"), "4321") << "after " << input.what;
        }
    }
}

TEST(HostAnswers, ComeOnePerRequestInTheOrderOfTheRequests) {
    HostPage page;
    page.hello();
    std::string burst;
    const int count = 50;
    for (int i = 0; i < count; ++i) {
        // Requests go in threes: a write of i, a read of the same property, a read of an unknown
        // name. Ids run from 1000 to 1049, so a lost, doubled or swapped answer shows as a wrong
        // id.
        json request = i % 3 == 0 ? json{{"type", "set"}, {"id", 1000 + i}, {"name", "FdId"}, {"value", std::to_string(i)}}
                     : i % 3 == 1 ? json{{"type", "get"}, {"id", 1000 + i}, {"name", "FdId"}}
                                  : json{{"type", "get"}, {"id", 1000 + i}, {"name", "nonesuch"}};
        burst += frame(request.dump());
    }
    // Written at once, so the host reads them in pieces that cut messages.
    ASSERT_TRUE(page.host().sendBytes(burst));
    for (int i = 0; i < count; ++i) {
        std::optional<json> answer = page.host().receive();
        ASSERT_TRUE(answer) << i;
        EXPECT_EQ((*answer)["id"], 1000 + i);
        if (i % 3 == 1) {
            // A read sees the write just before it and none of the later ones already sent:
            // request 4 reads "3", and request 49 reads "48".
            EXPECT_EQ((*answer)["value"], std::to_string(i - 1));
        } else if (i % 3 == 2) {
            EXPECT_EQ(errorCode(*answer), "unknown-name");
        }
    }
}

TEST(HostEnd, TheInputClosingEndsTheHostWithZeroAlsoWithinAMessage) {
    for (bool afterCall : {false, true}) {
        SCOPED_TRACE(afterCall ? "after a method call" : "before any call");
        for (bool halfMessage : {false, true}) {
            HostPage page = greetedPage(afterCall);
            // The prefix announces 40 bytes and 7 follow, so the input closes inside the body.
            if (halfMessage) page.host().sendBytes(lengthPrefix(40) + "{\"type\"");
            page.host().closeInput();
            if (halfMessage) {
                // Closing the input leaves the output open, so this last answer can still be read.
                // Without an answer, errorCode is given a JSON null instead of an empty optional
                // being dereferenced.
                EXPECT_EQ(errorCode(page.host().receive().value_or(json())), "truncated");
            }
            // A host still running after ten seconds gives an empty optional, which does not equal
            // 0 either, so a hang fails here like a bad status.
            EXPECT_EQ(page.host().waitForExit(std::chrono::seconds(10)), 0) << "half message: " << halfMessage;
        }
    }
}

TEST(HostEnd, ATerminationSignalEndsItAsTheInputClosingDoes) {
    for (bool afterCall : {false, true}) {
        SCOPED_TRACE(afterCall ? "after a method call" : "before any call");
        for (int signal : {SIGTERM, SIGINT, SIGHUP}) {
            // The hello has been answered before the signal goes out, so the host is past its
            // start. Its input stays open, which leaves the signal as the reason for the exit.
            HostPage page = greetedPage(afterCall);
            ::kill(page.host().pid(), signal);
            // 0, not death by the signal: it went the way that lets the card go.
            EXPECT_EQ(page.host().waitForExit(std::chrono::seconds(10)), 0) << strsignal(signal);
        }
    }
}

// A file that cannot be opened gives an empty string, not an error; the log test therefore looks
// for expected entries as well as for absent secrets.
std::string fileText(const std::string& path) {
    std::ifstream file(path);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

// The files a process holds open for writing (not pipes, sockets or devices).
std::vector<std::string> filesOpenForWriting(pid_t pid) {
    std::vector<std::string> files;
    const std::string fds = "/proc/" + std::to_string(pid) + "/fd";
    // Throws when the process is gone, so the pid must still be running: the session below lists
    // the files before it closes the host's input.
    for (const auto& entry : std::filesystem::directory_iterator(fds)) {
        std::error_code error;
        // With an error code passed in, a descriptor closed since the listing is skipped below
        // instead of throwing.
        const std::string target = std::filesystem::read_symlink(entry.path(), error).string();
        // Links of pipes and sockets read like "pipe:[123]", with no leading slash.
        if (error || target.empty() || target[0] != '/' || target.rfind("/dev/", 0) == 0) continue;
        std::ifstream info("/proc/" + std::to_string(pid) + "/fdinfo/" + entry.path().filename().string());
        std::string field;
        unsigned flags = 0;
        while (info >> field) {
            // The kernel prints the flags in octal: 0100001 has access mode 1, write only. If the
            // file cannot be read, flags stays 0 and the descriptor counts as read only.
            if (field == "flags:") info >> std::oct >> flags;
        }
        // O_RDONLY is zero and cannot be tested as a bit, so the access mode is masked out and
        // compared whole.
        if ((flags & O_ACCMODE) != O_RDONLY) files.push_back(target);
    }
    return files;
}

TEST(HostLog, IsOffUnlessAskedForAndNeverHoldsAValue) {
    const std::string path = testing::TempDir() + "webatm-host-log-" + std::to_string(::getpid());
    std::remove(path.c_str());
    // The PIN as the page sends it, and as the Pin property stores it, filled with F to 16
    // characters.
    const char* secrets[] = {"918273", "918273FFFFFFFFFF"};
    // The session, and the files the host held open for writing in it
    // beyond those it inherited from us (ctest's log, for one).
    const std::vector<std::string> ours = filesOpenForWriting(::getpid());
    auto session = [&](HostPage& page) {
        page.hello();
        page.set("Pin", secrets[0]);
        page.set("baBuf", secrets[1]);
        page.get("Pin");
        // Here the secret also stands where a property name belongs, so logging the names of
        // unknown properties would give it away.
        page.exchange({{"type", "set"}, {"name", secrets[0]}, {"value", secrets[0]}});
        // Sent as raw bytes because a json object cannot hold this: the unquoted 918273x makes the
        // body invalid JSON.
        page.host().sendBytes(frame(std::string(R"({"type":"set","id":99,"name":"Pin","value":)") + secrets[0] + "x}"));
        // Waiting for the answer makes sure the host has dealt with the message before its open
        // files are listed.
        page.host().receive();
        std::vector<std::string> written = filesOpenForWriting(page.host().pid());
        std::erase_if(written, [&](const std::string& file) { return std::ranges::find(ours, file) != ours.end(); });
        page.host().closeInput();
        EXPECT_EQ(page.host().waitForExit(std::chrono::seconds(10)), 0);
        return written;
    };
    {
        HostPage page({{"WEBATM_HOST_LOG", std::string()}});  // unset
        EXPECT_EQ(session(page), std::vector<std::string>{});
    }
    {
        HostPage page({{"WEBATM_HOST_LOG", path}});
        const std::vector<std::string> written = session(page);
        // /proc shows the path with symbolic links resolved, so the expected one is resolved too.
        EXPECT_EQ(written, std::vector<std::string>{std::filesystem::weakly_canonical(path).string()});
    }
    std::string log = fileText(path);
    // These two show that the log was written and covers both a good and a malformed request; an
    // empty log would pass the search for secrets below.
    EXPECT_NE(log.find("set Pin"), std::string::npos) << log;
    EXPECT_NE(log.find("bad-json"), std::string::npos) << log;
    for (const char* secret : secrets) EXPECT_EQ(log.find(secret), std::string::npos) << log;
    std::remove(path.c_str());
}

}  // namespace
}  // namespace webatm::native::test
