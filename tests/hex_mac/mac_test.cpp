// SelfMAC against the same MAC computed independently with OpenSSL's EVP,
// as the bank's server computes it, and its marker for inputs too long.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "card/card_state.h"
#include "card/mac.h"
#include "crypto/Rijndael.h"
#include "tests/crypto/bytes.h"
#include "tests/crypto/openssl_aes.h"
#include "webatm/settings.h"

namespace webatm {
namespace {

// The MAC as the bank's server computes it, with OpenSSL.
std::string OpenSslMac(const std::string& tac, const std::string& data) {
    // Fills with the character '0', not a zero byte, up to a multiple of 16: 16 + 10 = 26
    // characters become 32. A text of 16 or 32 gets no fill, and an empty one stays empty.
    std::string plain = tac + data;
    plain.resize((plain.size() + 15) / 16 * 16, '0');
    // Only the first 16 bytes of the key are used; ECB needs no initialisation vector, hence the
    // empty argument.
    const char* key = settings::kMACKey;
    return testing::ToHex(testing::OpenSslAes(testing::Bytes(key, key + 16), {},
                                              testing::Bytes(plain.begin(), plain.end()), testing::OpenSslMode::kEcb));
}

// SelfMAC works on the global g_card, so the state is reset on both sides of each test.
class SelfMacTest : public ::testing::Test {
protected:
    void SetUp() override { resetCardState(); }
    void TearDown() override { resetCardState(); }

    // SelfMAC replaces OptionData1 with its result, so both fields are set anew on every call;
    // otherwise a second call would take the previous MAC as data.
    std::string Mac(const std::string& tac, const std::string& data) {
        g_card.TAC = tac;
        g_card.OptionData1 = data;
        SelfMAC();
        EXPECT_EQ(g_card.TAC.view(), tac) << "TAC is an input only";
        return std::string(g_card.OptionData1.view());
    }
};

// macLength counts hex characters: 32 for each 16-byte block.
struct MacCase {
    const char* name;
    std::string tac;
    std::string data;
    std::size_t macLength;
};

// The multi-byte case counts bytes, not characters: 5 for the TAC and 17 of UTF-8 make 22, filled
// to 32, so 64 hex digits. The longest case is 16 + 96 = 112 bytes, 7 blocks, 224 digits.
const MacCase kCases[] = {
    {"TacAlone", "0123456789ABCDEF", "", 32},
    {"TacAndTenCharacters", "0123456789ABCDEF", "A1B2C3D4E5", 64},
    {"ShortTextPadded", "ABC", "", 32},
    {"DataAlone", "", "page data", 32},
    {"NonHexAndMultiByteCharacters", "Error", "金額=100;帳號", 64},
    {"ExactlyTwoBlocks", "0123456789ABCDEF", "FEDCBA9876543210", 64},
    {"LongestThatFits", std::string(16, 'T'), std::string(96, 'd'), 224},
};

class SelfMacCases : public SelfMacTest, public ::testing::WithParamInterface<MacCase> {};

TEST_P(SelfMacCases, EqualsTheServersComputation) {
    const MacCase& c = GetParam();
    const std::string mac = Mac(c.tac, c.data);
    // The literal length is checked apart from the OpenSSL value, so an error shared by both
    // computations, such as in the fill, can still show.
    EXPECT_EQ(mac.size(), c.macLength);
    EXPECT_EQ(mac, OpenSslMac(c.tac, c.data));
}

INSTANTIATE_TEST_SUITE_P(Inputs, SelfMacCases, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

// No input means no block at all, not one block of fill.
TEST_F(SelfMacTest, EmptyInputsGiveAnEmptyMac) { EXPECT_EQ(Mac("", ""), ""); }

TEST_F(SelfMacTest, EachBlockIsSealedAlone) {
    const std::string a = Mac("0123456789ABCDEF", "A1B2C3D4E5");
    const std::string b = Mac("FFFFFFFFFFFFFFFF", "A1B2C3D4E5");
    EXPECT_NE(a.substr(0, 32), b.substr(0, 32));
    // Both second blocks are A1B2C3D4E5 and six '0' characters; chaining would make them differ
    // through the first block.
    EXPECT_EQ(a.substr(32), b.substr(32)) << "the second block holds only the data and the fill";

    // Two equal plaintext blocks must give equal halves, which also rules out a block counter.
    const std::string twice = Mac("0123456789ABCDEF", "0123456789ABCDEF");
    EXPECT_EQ(twice.substr(0, 32), twice.substr(32));
}

TEST_F(SelfMacTest, EarlierCipherUseDoesNotCarryOver) {
    const std::string expected = OpenSslMac("0123456789ABCDEF", "xyz");
    // Encrypt takes no key argument, so the cipher keeps the one from MakeKey between calls.
    // SelfMAC must therefore set its own key and mode each time.
    const unsigned char otherKey[32] = {1, 2, 3};
    unsigned char block[32] = {};
    rijndael::MakeKey(otherKey, otherKey, 32, 32);
    rijndael::Encrypt(block, block, sizeof block, rijndael::kCBC);
    EXPECT_EQ(Mac("0123456789ABCDEF", "xyz"), expected);
    // The repeat shows that SelfMAC's own previous run leaves nothing behind either.
    EXPECT_EQ(Mac("0123456789ABCDEF", "xyz"), expected);
}

// A cut MAC would pass for a whole one; the marker can never be a MAC
// (upper-case hex of even length).
TEST_F(SelfMacTest, TooLongInputsGiveTheMarkerNotACutMac) {
    // The first two are 113 characters, one over the longest that fits, reached once through the
    // data and once by the TAC alone: the limit is on the sum.
    const std::pair<std::string, std::string> tooLong[] = {
        {std::string(16, 'T'), std::string(97, 'd')},
        {std::string(113, 'T'), ""},
        {std::string(200, 'T'), std::string(200, 'd')},
    };
    for (const auto& [tac, data] : tooLong) {
        EXPECT_EQ(Mac(tac, data), kMACTooLong) << tac.size() << " + " << data.size();
    }
    const std::string marker = kMACTooLong;
    // One character outside the upper-case hex digits is enough to tell the marker from a MAC.
    EXPECT_NE(marker.find_first_not_of("0123456789ABCDEF"), std::string::npos);
}

}  // namespace
}  // namespace webatm
