// Known answers: the AES examples of FIPS-197, Appendix C, encrypted and
// decrypted, out of place and in place, with the round counts.
#include <gtest/gtest.h>

#include "crypto/Rijndael.h"
#include "tests/crypto/bytes.h"

namespace webatm::testing {
namespace {

namespace rj = rijndael;

// One row per key length; the plaintext is shared and stays in the fixture.
struct KnownAnswer {
    const char* name;
    int32_t keyLength;
    int rounds;
    const char* ciphertext;
};

const KnownAnswer kFips197[] = {
    {"C1_AES128", 16, 10, "69C4E0D86A7B0430D8CDB78070B4C55A"},
    {"C2_AES192", 24, 12, "DDA97CA4864CDFE06EAF70A0EC0D7191"},
    {"C3_AES256", 32, 14, "8EA2B7CA516745BFEAFC49904B496089"},
};

class Fips197 : public ::testing::TestWithParam<KnownAnswer> {
protected:
    // Keys the cipher for the parameter's key length before each test. The expected answers are
    // for a single block without chaining.
    void SetUp() override {
        const Bytes key = Counting(static_cast<std::size_t>(GetParam().keyLength));
        const Bytes chain(16, 0);
        rj::MakeKey(key.data(), chain.data(), GetParam().keyLength, 16);
    }
    const Bytes plaintext_ = FromHex("00112233445566778899AABBCCDDEEFF");
};

TEST_P(Fips197, EncryptsOutOfPlaceAndInPlace) {
    Bytes out(16);
    rj::EncryptBlock(plaintext_.data(), out.data());
    EXPECT_EQ(ToHex(out), GetParam().ciphertext);

    Bytes block = plaintext_;
    // Input and output are the same buffer, so the result is right only if no input byte is
    // overwritten before it has been used.
    rj::EncryptBlock(block.data(), block.data());
    EXPECT_EQ(ToHex(block), GetParam().ciphertext);

    Bytes viaDefault(16);
    // The second entry point must give the same answer as EncryptBlock for a 16-byte block.
    rj::DefEncryptBlock(plaintext_.data(), viaDefault.data());
    EXPECT_EQ(ToHex(viaDefault), GetParam().ciphertext);
}

TEST_P(Fips197, DecryptsBackOutOfPlaceAndInPlace) {
    const Bytes ciphertext = FromHex(GetParam().ciphertext);
    Bytes out(16);
    // No encryption comes first, so decryption has to work from what MakeKey alone prepared.
    rj::DecryptBlock(ciphertext.data(), out.data());
    EXPECT_EQ(out, plaintext_);

    Bytes block = ciphertext;
    rj::DecryptBlock(block.data(), block.data());
    EXPECT_EQ(block, plaintext_);
}

TEST_P(Fips197, ReportsSizesAndRounds) {
    EXPECT_EQ(rj::GetKeyLength(), GetParam().keyLength);
    EXPECT_EQ(rj::GetBlockSize(), 16);
    EXPECT_EQ(rj::GetRounds(), GetParam().rounds);
}

// The row's name becomes the suffix of the test name, so it must be unique and made of letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(AppendixC, Fips197, ::testing::ValuesIn(kFips197),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(RijndaelRounds, FollowTheLongerOfKeyAndBlock) {
    const int32_t lengths[] = {16, 24, 32};
    // Rows are key lengths and columns block lengths. The count is the longer length in 32-bit
    // words plus 6: key 16 with block 24 gives 24 / 4 + 6 = 12.
    const int expected[3][3] = {{10, 12, 14}, {12, 12, 14}, {14, 14, 14}};
    const Bytes bytes = Counting(32);
    for (int k = 0; k < 3; ++k) {
        for (int b = 0; b < 3; ++b) {
            // The same 32 bytes serve as key and chain, enough for the longest of both. Repeated
            // calls also show that the round count follows the latest MakeKey.
            rj::MakeKey(bytes.data(), bytes.data(), lengths[k], lengths[b]);
            EXPECT_EQ(rj::GetRounds(), expected[k][b]) << "key " << lengths[k] << ", block " << lengths[b];
        }
    }
}

}  // namespace
}  // namespace webatm::testing
