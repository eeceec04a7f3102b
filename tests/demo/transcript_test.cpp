// The session transcript's lines: result codes and uiSW12 with their
// meanings from the one table, PIN fields never shown, refusals named.
#include "browser/call_transcript.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "browser/services.h"

namespace webatm::host {
namespace {

// A number and the complete text expected for it.
struct Described {
    int32_t value;
    const char* text;
};

// The negative values take two forms: -1001 stays decimal, while the PC/SC code is also shown as
// its unsigned 32 bits, 4294967296 - 2146435050 = 2148532246 = 0x80100016.
TEST(TranscriptMeanings, MethodResults) {
    const Described cases[] = {
        {0, "0: success"},
        {1016, "1016: the site check refused the page"},
        {-1001, "-1001: the operation stopped on a condition of its own; uiSW12 says which"},
        // SCARD_E_NOT_TRANSACTED, named by pcsc-lite after the table's meaning
        {-2146435050, "-2146435050 = 0x80100016: an error code of the PC/SC service (Transaction failed.)"},
    };
    for (const Described& c : cases) EXPECT_EQ(describeMethodResult(c.value), c.text) << c.value;
}

// Card status words get a hexadecimal form and the plug-in's own numbers do not. 0x63C2 falls
// under the pattern 63 Cx, so its text names the pattern and not the digit 2. A word without a
// meaning is still printed.
TEST(TranscriptMeanings, StatusWordsAndPluginNumbers) {
    const Described cases[] = {
        {0x9000, "36864 = 0x9000: card: normal completion (90 00)"},
        {0x63C2, "25538 = 0x63C2: card: wrong PIN, tries remain (63 Cx)"},
        {1003, "1003: the card refused the PIN that opens the transaction"},
        {2011, "2011: the PIN does not verify on the re-inserted card"},
        {0, "0: no card answer yet"},
        {0x6F00, "28416 = 0x6F00: no meaning in the table"},
    };
    for (const Described& c : cases) EXPECT_EQ(describeSW12(c.value), c.text) << c.value;
}

// A plug-in object whose uiSW12 reads as the test sets it, or not at all.
struct Sw12Object {
    // Must stay the first member: getSw12 receives a pointer to it and casts that back to the
    // whole object.
    NPObject base;
    bool readable;
    int32_t sw12;
};

bool getSw12(NPObject* obj, NPIdentifier name, NPVariant* result) {
    auto* o = reinterpret_cast<Sw12Object*>(obj);
    // Returning false without filling the result is how a plug-in object refuses a property read.
    // Identifiers are unique per name, so comparing them directly is enough.
    if (!o->readable || name != stringIdentifier("uiSW12")) return false;
    INT32_TO_NPVARIANT(o->sw12, *result);
    return true;
}

// Gives the transcript a hand-made plug-in object to question and a stream in memory to write to,
// so the tests can compare the complete text.
class TranscriptLines : public ::testing::Test {
protected:
    void SetUp() override {
        // Zeroing leaves the other callbacks null, so the object offers property reads and nothing
        // else.
        std::memset(&class_, 0, sizeof class_);
        class_.structVersion = NP_CLASS_STRUCT_VERSION;
        class_.getProperty = getSw12;
        object_.base._class = &class_;
        // The fixture holds this reference. The object is a member of the fixture and not a heap
        // allocation, so its count must not fall to zero.
        object_.base.referenceCount = 1;
        // The stream allocates and grows the buffer itself; buffer_ and size_ become current on a
        // flush or close.
        out_ = open_memstream(&buffer_, &size_);
        ASSERT_NE(out_, nullptr);
    }
    void TearDown() override {
        // Closing comes before freeing because it can still write to the buffer or move it. If
        // opening failed, out_ is null and freeing a null buffer does nothing.
        if (out_) std::fclose(out_);
        std::free(buffer_);
    }
    std::string text() {
        // Without the flush, buffer_ and size_ could be out of date. The text is copied because
        // later writes may move the buffer.
        std::fflush(out_);
        return std::string(buffer_, size_);
    }

    NPClass class_;
    Sw12Object object_{};
    std::FILE* out_ = nullptr;
    char* buffer_ = nullptr;
    std::size_t size_ = 0;
};

// Covers three outcomes: a call whose uiSW12 can be read, a call that returns while uiSW12 is
// refused, and a refused call. The last has no result value and so gets no uiSW12 line.
TEST_F(TranscriptLines, CallThenItsStatusWord) {
    CallTranscript transcript(out_);
    object_.readable = true;
    object_.sw12 = 0x63C2;
    transcript.methodCalled(&object_.base, "VerifyPIN", Value(int32_t{0}));
    object_.readable = false;
    transcript.methodCalled(&object_.base, "ConnectReader", Value(int32_t{1016}));
    transcript.methodCalled(&object_.base, "GetStatus", std::nullopt);
    EXPECT_EQ(text(),
              "call VerifyPIN() = 0: success\n"
              "     uiSW12 = 25538 = 0x63C2: card: wrong PIN, tries remain (63 Cx)\n"
              "call ConnectReader() = 1016: the site check refused the page\n"
              "     uiSW12: not readable by this page\n"
              "call GetStatus(): the plug-in refused the call\n");
}

// The last argument of propertyWritten says whether the plug-in took the value. The length is that
// of the text given, so the padded baBuf counts 16 and not 6. Reads are masked as well as writes.
TEST_F(TranscriptLines, PinFieldsShowOnlyTheirLength) {
    CallTranscript transcript(out_);
    transcript.propertyWritten("Pin", Value("123456"), true);
    transcript.propertyWritten("baBuf", Value("123456FFFFFFFFFF"), true);
    transcript.propertyRead("Pin", Value("123456"));
    transcript.propertyWritten("money", Value("100000"), false);
    transcript.propertyRead("TAC", std::nullopt);
    transcript.propertyRead("uiSW12", Value(int32_t{36864}));  // shown with its call
    EXPECT_EQ(text(),
              "set Pin = (6 characters, not shown)\n"
              "set baBuf = (16 characters, not shown)\n"
              "read Pin = (6 characters, not shown)\n"
              "set money = \"100000\": refused by the plug-in\n"
              "read TAC: refused by the plug-in\n");
}

// The newline that ends an answer must not produce an empty line in the transcript. Status 0
// stands for a request that got no answer, and its text replaces the number.
TEST_F(TranscriptLines, ServerRequestsWithTheirAnswer) {
    CallTranscript transcript(out_);
    transcript.serverAsked("POST", "verify", "tac=AB&mac=CD", {200, "MAC verified\n"});
    transcript.serverAsked("POST", "verify", "tac=AB&mac=CE", {500, "MAC refused\n"});
    transcript.serverAsked("POST", "auth", "random=01", {0, ""});
    EXPECT_EQ(text(),
              "server POST verify tac=AB&mac=CD -> 200: MAC verified\n"
              "server POST verify tac=AB&mac=CE -> 500: MAC refused\n"
              "server POST auth random=01 -> no answer (the server did not run)\n");
}

}  // namespace
}  // namespace webatm::host
