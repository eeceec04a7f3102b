// Hex text both ways and response slices, including the inputs that would
// read past a buffer if the codec trusted its caller.
#include <gtest/gtest.h>

#include <array>
#include <string>

#include "card/hex.h"

namespace webatm {
namespace {

TEST(ByteToStr, WritesTwoUpperCaseDigitsPerByte) {
    const unsigned char bytes[] = {0x00, 0x9F, 0xA0, 0xFF};
    EXPECT_EQ(ByteToStr(4, bytes), "009FA0FF");
    EXPECT_EQ(ByteToStr(2, bytes + 2), "A0FF");
}

TEST(ByteToStr, NoBytesGiveTheEmptyText) {
    const unsigned char bytes[] = {0x12};
    EXPECT_EQ(ByteToStr(0, bytes), "");
    EXPECT_EQ(ByteToStr(-5, bytes), "");
}

struct DecodeCase {
    const char* hex;
    int32_t count;
    std::array<unsigned char, 8> expected;
};

// Bytes the decoder must leave alone show as 0xEE.
const DecodeCase kDecodeCases[] = {
    {"A000000172950001", 8, {0xA0, 0x00, 0x00, 0x01, 0x72, 0x95, 0x00, 0x01}},
    {"0401", 1, {0x04, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE}},
    {"09AF", 0, {0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE}},
    {"09AF", -3, {0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE}},
    // Lower case is not validated: 'a' counts 0x2A, 'b' 0x2B, (0x2A * 16 + 0x2B) mod 256 = 0xCB.
    {"ab", 1, {0xCB, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE}},
    // Past the end of the text characters count as NUL (value -0x30):
    // 'A' and NUL give 10 * 16 - 48 = 0x70, two NULs -48 * 17 mod 256 = 0xD0.
    {"A", 2, {0x70, 0xD0, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE}},
};

class Acsii2Byte : public ::testing::TestWithParam<DecodeCase> {};

TEST_P(Acsii2Byte, DecodesExactlyCountBytes) {
    const DecodeCase& c = GetParam();
    std::array<unsigned char, 8> out;
    out.fill(0xEE);
    EXPECT_EQ(ACSII2BYTE(c.hex, out.data(), c.count), c.count > 0 ? c.count : 0);
    EXPECT_EQ(out, c.expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, Acsii2Byte, ::testing::ValuesIn(kDecodeCases));

TEST(Acsii2Byte, RoundTripsEveryByteValue) {
    std::array<unsigned char, 256> all;
    for (int i = 0; i < 256; ++i) all[i] = static_cast<unsigned char>(i);
    const std::string hex = ByteToStr(256, all.data());
    std::array<unsigned char, 256> back{};
    ASSERT_EQ(ACSII2BYTE(hex, back.data(), 256), 256);
    EXPECT_EQ(back, all);
}

class GetValuesTest : public ::testing::Test {
protected:
    const std::array<unsigned char, 10> response_{0x10, 0x11, 0x12, 0x13, 0x14,
                                                  0x15, 0x16, 0x17, 0x90, 0x00};
    std::string Slice(int32_t offset, int32_t length) const {
        return GetValues(response_.data(), response_.size(), offset, length);
    }
};

TEST_F(GetValuesTest, CopiesTheStretchAndEndsWithAZeroByte) {
    const std::string slice = Slice(2, 8);
    EXPECT_EQ(slice, std::string("\x12\x13\x14\x15\x16\x17\x90\x00", 8));
    EXPECT_EQ(slice.c_str()[8], '\0');
    EXPECT_EQ(Slice(2, 0), "");
    EXPECT_EQ(Slice(2, -1), "");
}

TEST_F(GetValuesTest, PositionsOutsideTheBufferGiveZeroBytes) {
    EXPECT_EQ(Slice(8, 4), std::string("\x90\x00\x00\x00", 4));
    EXPECT_EQ(Slice(-2, 3), std::string("\x00\x00\x10", 3));
    EXPECT_EQ(Slice(INT32_MAX, 2), std::string(2, '\0'));
}

}  // namespace
}  // namespace webatm
