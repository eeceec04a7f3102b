// Conversions between browser variants and card-state values, with the
// browser's allocator stood in by a counting one.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <set>

#include "plugin/npn_gate.h"
#include "plugin/variant_convert.h"

namespace webatm {
namespace {

// Checks how browser variants become 32-bit integers and NUL-terminated text, and how C strings
// are copied into browser memory. For each test the fixture puts a counting allocator into
// NPNFuncs, the table of browser functions, and restores the saved table afterwards. The allocator
// records live blocks and the last size asked for, and can be told to refuse, so a test sees where
// a text was allocated, how large it is and what happens without memory.
std::set<void*> g_live;
bool g_refuse = false;
uint32_t g_lastSize = 0;

void* countingAlloc(uint32_t size) {
    g_lastSize = size;
    if (g_refuse) return nullptr;
    // malloc(0) may return null, so at least one byte is asked for and null keeps meaning a
    // refusal.
    void* block = std::malloc(size ? size : 1);
    std::memset(block, 0xAB, size);  // so a missing NUL would show
    g_live.insert(block);
    return block;
}
void countingFree(void* block) {
    g_live.erase(block);
    std::free(block);
}

class VariantConvert : public ::testing::Test {
protected:
    void SetUp() override {
        saved_ = NPNFuncs;
        NPNFuncs.memalloc = countingAlloc;
        NPNFuncs.memfree = countingFree;
        // A test that makes the allocator refuse leaves the flag set, so it is cleared here for
        // the next one.
        g_refuse = false;
    }
    void TearDown() override {
        // The tests do not free the texts they get. They go straight to free, since countingFree
        // would erase from the set while this loop walks it.
        for (void* block : g_live) std::free(block);
        g_live.clear();
        NPNFuncs = saved_;
    }
    static NPVariant stringVariant(const char* chars, uint32_t length) {
        NPVariant v;
        STRINGN_TO_NPVARIANT(chars, length, v);
        return v;
    }

private:
    NPNetscapeFuncs saved_{};
};

TEST_F(VariantConvert, IntegerOfEveryVariantType) {
    NPVariant v;
    VOID_TO_NPVARIANT(v);
    EXPECT_EQ(get_NPVARIANT_TO_INT(v), 0);
    NULL_TO_NPVARIANT(v);
    EXPECT_EQ(get_NPVARIANT_TO_INT(v), 0);
    BOOLEAN_TO_NPVARIANT(true, v);
    EXPECT_EQ(get_NPVARIANT_TO_INT(v), 1);
    BOOLEAN_TO_NPVARIANT(false, v);
    EXPECT_EQ(get_NPVARIANT_TO_INT(v), 0);
    INT32_TO_NPVARIANT(-7, v);
    EXPECT_EQ(get_NPVARIANT_TO_INT(v), -7);
    // Text is not parsed as a number: "3" gives 0.
    v = stringVariant("3", 1);
    EXPECT_EQ(get_NPVARIANT_TO_INT(v), 0);
    NPObject object{};
    OBJECT_TO_NPVARIANT(&object, v);
    EXPECT_EQ(get_NPVARIANT_TO_INT(v), 0);
}

TEST_F(VariantConvert, DoublesAreTruncatedTowardZeroWithinTheInt32Range) {
    // The fraction is dropped before the range matters: 2147483647.9 becomes 2147483647 and fits,
    // while 2147483648.0 does not and gives INT32_MIN. That result therefore stands for a real
    // -2147483648 as well as for infinities and NaN.
    const std::pair<double, int32_t> cases[] = {
        {2.9, 2},
        {-2.9, -2},
        {0.0, 0},
        {2147483647.0, 2147483647},
        {2147483647.9, 2147483647},
        {-2147483648.0, INT32_MIN},
        {-2147483648.9, INT32_MIN},
        {2147483648.0, INT32_MIN},
        {-2147483649.0, INT32_MIN},
        {1e300, INT32_MIN},
        {std::numeric_limits<double>::infinity(), INT32_MIN},
        {-std::numeric_limits<double>::infinity(), INT32_MIN},
        {std::nan(""), INT32_MIN},
    };
    for (auto [number, expected] : cases) {
        NPVariant v;
        DOUBLE_TO_NPVARIANT(number, v);
        EXPECT_EQ(get_NPVARIANT_TO_INT(v), expected) << number;
    }
}

TEST_F(VariantConvert, StringBecomesAZeroFilledBrowserBlockOfLengthPlusOne) {
    const char bytes[] = {'a', 'b', '\0', 'c'};
    char* text = NPVariant2BSTR(stringVariant(bytes, 4));
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(g_lastSize, 5u);
    // Compares all five bytes, including the one after the inner NUL; an unwritten terminator
    // would still hold the 0xAB fill.
    EXPECT_EQ(std::memcmp(text, "ab\0c\0", 5), 0);
    EXPECT_STREQ(text, "ab");  // a reader stops at the first NUL
    EXPECT_EQ(g_live.count(text), 1u);

    // Not NUL-terminated by the browser: the copy is.
    const char unterminated[] = {'x', 'y', 'z'};
    char* copy = NPVariant2BSTR(stringVariant(unterminated, 2));
    ASSERT_NE(copy, nullptr);
    EXPECT_STREQ(copy, "xy");

    // With a null character pointer the length of 8 is not trusted for reading, and the result is
    // an empty text, not null.
    char* empty = NPVariant2BSTR(stringVariant(nullptr, 8));
    ASSERT_NE(empty, nullptr);
    EXPECT_STREQ(empty, "");
}

TEST_F(VariantConvert, NoTextForOtherTypesOrWithoutMemory) {
    NPVariant v;
    INT32_TO_NPVARIANT(5, v);
    EXPECT_EQ(NPVariant2BSTR(v), nullptr);
    NULL_TO_NPVARIANT(v);
    EXPECT_EQ(NPVariant2BSTR(v), nullptr);
    // One more than UINT32_MAX wraps to 0 in 32 bits, so this length has no valid block size and
    // must give null.
    EXPECT_EQ(NPVariant2BSTR(stringVariant("abc", UINT32_MAX)), nullptr);
    g_refuse = true;
    EXPECT_EQ(NPVariant2BSTR(stringVariant("abc", 3)), nullptr);
    EXPECT_EQ(getchararray("abc"), nullptr);
    EXPECT_TRUE(g_live.empty());
}

TEST_F(VariantConvert, GetchararrayCopiesTheTextWithItsNul) {
    char* copy = getchararray("2523");
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(g_lastSize, 5u);
    EXPECT_STREQ(copy, "2523");
    char* empty = getchararray("");
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(g_lastSize, 1u);
    EXPECT_STREQ(empty, "");
}

}  // namespace
}  // namespace webatm
