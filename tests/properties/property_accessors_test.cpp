// The properties whose read or write does more than copy a field.
#include <string>

#include "card_state_fixture.h"

namespace webatm {
namespace {

using PropertyAccessors = FreshCardState;

// Writes properties by name and compares what reads back, and often the card-state fields behind
// it, for setters that map, pad, cut, duplicate or ignore the value. The reader cases depend on
// order: the exemption list has to be written before the reader name, because writing the name is
// what compares the two.
TEST_F(PropertyAccessors, DisconnectTypeKeepsThePCSCDispositionsAndEjectsOtherwise) {
    const std::pair<int32_t, int32_t> cases[] = {
        {0, 0}, {1, 1}, {2, 2}, {3, 3}, {7, 3}, {-1, 3}, {INT32_MIN, 3}};
    for (auto [written, stored] : cases) {
        put("iDisConnectType", written);
        EXPECT_EQ(number("iDisConnectType"), stored) << written;
        EXPECT_EQ(g_card.iDisConnectType, stored) << written;
    }
}

TEST_F(PropertyAccessors, ResetTypeMapsOneToResetZeroToUnpowerOtherToLeave) {
    // The stored value is not the written one: 0 is kept as 2, and 2 as 0. Writing back a value
    // that was read can therefore change it.
    const std::pair<int32_t, int32_t> cases[] = {{0, 2}, {1, 1}, {5, 0}, {2, 0}, {-1, 0}};
    for (auto [written, stored] : cases) {
        put("iResetType", written);
        EXPECT_EQ(number("iResetType"), stored) << written;
    }
}

TEST_F(PropertyAccessors, PinIsFilledWithFToSixteenCharacters) {
    struct Case {
        std::string written;
        std::string stored;
        int32_t length;
    };
    // PinLength counts the characters written, not those stored: twenty digits are cut to sixteen
    // but counted as 20.
    const Case cases[] = {
        {"123456", "123456FFFFFFFFFF", 6},
        {"", "FFFFFFFFFFFFFFFF", 0},
        {"123456789012", "123456789012FFFF", 12},
        {"1234567890123456", "1234567890123456", 16},
        {"12345678901234567890", "1234567890123456", 20},
        {"ab", "abFFFFFFFFFFFFFF", 2},
    };
    for (const Case& c : cases) {
        put("Pin", c.written);
        EXPECT_EQ(text("Pin"), c.stored) << c.written;
        EXPECT_EQ(g_card.PinLength, c.length) << c.written;
    }
    // 300 does not fit in eight bits (300 - 256 = 44), so a length narrowed to a byte would fail
    // here.
    put("Pin", std::string(300, '1'));
    EXPECT_EQ(g_card.PinLength, 300);
    EXPECT_EQ(text("Pin"), std::string(16, '1'));
}

TEST_F(PropertyAccessors, MerchantIDIsRightAlignedInThirtyZeroFilledCharacters) {
    // Three characters get 27 zeros in front. From 30 characters on nothing is added, so 40 stay
    // 40, and beyond 255 the end is cut off.
    const std::pair<std::string, std::string> cases[] = {
        {"ABC", std::string(27, '0') + "ABC"},
        {"123456789012345", std::string(15, '0') + "123456789012345"},
        {"", std::string(30, '0')},
        {std::string(30, 'm'), std::string(30, 'm')},
        {std::string(40, 'm'), std::string(40, 'm')},
        {std::string(300, 'm'), std::string(255, 'm')},
    };
    for (const auto& [written, stored] : cases) {
        put("MerchantID", written);
        EXPECT_EQ(text("MerchantID"), stored) << written;
    }
}

TEST_F(PropertyAccessors, ReaderNameIsKeptTwiceAndReadFromTheCopyWhenEmptied) {
    put("baReaderName", "Reader A");
    EXPECT_EQ(g_card.readerName.view(), "Reader A");
    EXPECT_EQ(text("baReaderName"), "Reader A");

    g_card.baReaderName.clear();  // as the pull-and-reinsert check leaves it
    EXPECT_EQ(text("baReaderName"), "Reader A");

    // An empty name must empty both copies, or the fallback would bring "Reader A" back.
    put("baReaderName", "");
    EXPECT_TRUE(g_card.readerName.empty());
    EXPECT_EQ(text("baReaderName"), "");
}

TEST_F(PropertyAccessors, ReaderListedAsUnableToReportRemovalIsExempt) {
    // The wanted name is the second entry, so comparing with the whole list or only its start
    // would miss it.
    put("noPullPlugReader", "Alpha Reader 00;Beta Reader 01");
    put("baReaderName", "Beta Reader 01");
    EXPECT_TRUE(g_card.m_bNoPullPlugReader);
    EXPECT_EQ(text("isPullPlugReader"), "False");

    // The flag is worked out only when the reader name is written.
    put("noPullPlugReader", "");
    EXPECT_EQ(text("isPullPlugReader"), "False");
    put("baReaderName", "Beta Reader 01");
    EXPECT_EQ(text("isPullPlugReader"), "True");

    // Byte for byte and case-sensitive.
    put("noPullPlugReader", "Alpha Reader 00");
    put("baReaderName", "alpha reader 00");
    EXPECT_EQ(text("isPullPlugReader"), "True");
}

TEST_F(PropertyAccessors, EmptyReaderNameCountsAsListedOnlyInANonEmptyList) {
    put("baReaderName", "");
    EXPECT_EQ(text("isPullPlugReader"), "True");
    put("noPullPlugReader", "Alpha Reader 00");
    // The name is written again because the new list alone leaves the flag as it was.
    put("baReaderName", "");
    EXPECT_EQ(text("isPullPlugReader"), "False");
}

TEST_F(PropertyAccessors, SupportURLAndIsPullPlugReaderIgnoreWrites) {
    put("SupportURL", "-1");
    EXPECT_EQ(text("SupportURL"), "0");
    // The outcome is set in both directions, each followed by a write of the opposite text, so a
    // setter that stored its argument would be caught.
    card_set_SupportURL_outcome(false);
    EXPECT_EQ(text("SupportURL"), "-1");
    put("SupportURL", "0");
    EXPECT_EQ(text("SupportURL"), "-1");
    card_set_SupportURL_outcome(true);
    EXPECT_EQ(text("SupportURL"), "0");

    put("isPullPlugReader", "False");
    EXPECT_EQ(text("isPullPlugReader"), "True");
    // The flag has the opposite sense of the property: false reads as "True".
    EXPECT_FALSE(g_card.m_bNoPullPlugReader);
}

}  // namespace
}  // namespace webatm
