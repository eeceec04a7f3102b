// The framing of the host's input: whole messages out of pieces of any size,
// refused lengths skipped in step, and half messages dropped.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "host/frame_decoder.h"
#include "tests/native_host/framing.h"

namespace webatm::native {
namespace {

using Kind = FrameEvent::Kind;

// Appends the events of all pieces in order. The last piece may be shorter, as substr clips it,
// and empty input feeds nothing. The piece size must be above 0 or the loop would not advance. The
// decoder is the caller's, so a half message stays in it between calls.
std::vector<FrameEvent> feedInPieces(FrameDecoder& decoder, const std::string& bytes, std::size_t piece) {
    std::vector<FrameEvent> events;
    for (std::size_t at = 0; at < bytes.size(); at += piece) {
        std::string_view part = std::string_view(bytes).substr(at, piece);
        decoder.feed(std::span<const char>(part.data(), part.size()), events);
    }
    return events;
}

TEST(FrameDecoder, GivesWholeMessagesWhateverThePiecesTheyArriveIn) {
    // The empty body in the middle is a bare prefix and must still give an event of its own.
    const std::vector<std::string> bodies = {R"({"type":"get","id":1,"name":"iNoR"})", "", std::string(300, 'x')};
    std::string stream;
    for (const std::string& body : bodies) stream += test::frame(body);
    // The length prefix takes four bytes: pieces of 1 and 3 split it, and 4 delivers the first one
    // exactly. With 7, one piece holds the last four bytes of the first body and three of the next
    // prefix.
    for (std::size_t piece : {std::size_t{1}, std::size_t{3}, std::size_t{4}, std::size_t{7}, stream.size()}) {
        FrameDecoder decoder;
        std::vector<FrameEvent> events = feedInPieces(decoder, stream, piece);
        ASSERT_EQ(events.size(), bodies.size()) << "pieces of " << piece;
        for (std::size_t i = 0; i < bodies.size(); ++i) {
            EXPECT_EQ(events[i].kind, Kind::Message);
            EXPECT_EQ(events[i].body, bodies[i]) << "message " << i << ", pieces of " << piece;
        }
        EXPECT_FALSE(decoder.midMessage());
    }
}

TEST(FrameDecoder, RefusesALengthOverTheLimitAndSkipsItsBodyInStep) {
    std::string tooLong = test::frame(std::string(kMaxRequestBytes + 1, 'a'));
    std::string atLimit = test::frame(std::string(kMaxRequestBytes, 'b'));
    std::string next = test::frame("{}");
    FrameDecoder decoder;
    // The limit itself is allowed and one byte more is refused. A skip that ended a byte off would
    // misread the prefix of the message behind it, so the two later events show that the decoder
    // kept in step.
    std::vector<FrameEvent> events = feedInPieces(decoder, tooLong + atLimit + next, 1000);
    ASSERT_EQ(events.size(), 3u);
    EXPECT_EQ(events[0].kind, Kind::TooLong);
    EXPECT_EQ(events[0].length, kMaxRequestBytes + 1);
    EXPECT_EQ(events[1].kind, Kind::Message);
    EXPECT_EQ(events[1].body.size(), kMaxRequestBytes);
    EXPECT_EQ(events[2].body, "{}");
}

TEST(FrameDecoder, DropsAHalfMessageAndReadsTheNextOneWhole) {
    struct Case {
        const char* what;
        std::string half;
        bool answered;  // the dropped message gets a Truncated event
    };
    // The cuts leave two of the four prefix bytes, then a prefix with six body bytes, then a
    // prefix with 96 bytes of a refused body.
    const Case cases[] = {
        {"a cut length prefix", test::frame("{}").substr(0, 2), true},
        {"a body shorter than its length", test::frame(R"({"type":"get","id":1})").substr(0, 10), true},
        {"a refused length, already answered", test::frame(std::string(kMaxRequestBytes + 10, 'a')).substr(0, 100),
         false},
    };
    for (const Case& c : cases) {
        FrameDecoder decoder;
        std::vector<FrameEvent> events = feedInPieces(decoder, c.half, 64);
        EXPECT_TRUE(decoder.midMessage()) << c.what;
        // The refused length has already put its event in the list, so only what abandonMessage
        // adds is counted.
        std::size_t before = events.size();
        decoder.abandonMessage(events);
        EXPECT_EQ(events.size() - before, c.answered ? 1u : 0u) << c.what;
        if (c.answered) {
            EXPECT_EQ(events.back().kind, Kind::Truncated) << c.what;
        }
        EXPECT_FALSE(decoder.midMessage()) << c.what;

        // The same decoder goes on: leftover bytes, such as the two of the cut prefix, would be
        // joined to this frame and spoil its length.
        std::vector<FrameEvent> after = feedInPieces(decoder, test::frame("{}"), 64);
        ASSERT_EQ(after.size(), 1u) << c.what;
        EXPECT_EQ(after[0].body, "{}") << c.what;
    }
}

TEST(FrameDecoder, AbandoningBetweenMessagesDropsNothing) {
    FrameDecoder decoder;
    std::vector<FrameEvent> events = feedInPieces(decoder, test::frame("{}"), 64);
    // With no message begun there is nothing to report, so the list must still hold just the one
    // whole message.
    decoder.abandonMessage(events);
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].kind, Kind::Message);
}

}  // namespace
}  // namespace webatm::native
