// The 75 properties as a page reads and writes them through the browser.
#include <map>

#include "card/properties.h"
#include "plugin_host_fixture.h"

namespace webatm {
namespace {

using ScriptProperties = PluginPage;

// Goes through the property table and reads and writes each entry through an open page, then looks
// closer at the setters that change what they are given. Integer properties accept other variant
// types and convert them, while text properties refuse what is not a string. Values are kept by
// the plug-in between calls, so a case that checks a refused write first stores a known value. The
// last cases watch the browser's memory: none may be left over, and running out of it must not
// change a value.
TEST_F(ScriptProperties, EveryPropertyIsReadWithItsType) {
    int integers = 0;
    for (const Property& property : scriptProperties()) {
        SCOPED_TRACE(property.name);
        EXPECT_TRUE(page_->hasProperty(property.name));
        std::optional<Value> value = page_->get(property.name);
        ASSERT_TRUE(value);
        if (property.type == PropertyType::Integer) {
            EXPECT_TRUE(value->isInt()) << *value;
            ++integers;
        } else {
            EXPECT_TRUE(value->isString()) << *value;
        }
    }
    // Catches a property whose type changed in the table, which the loop alone would accept as
    // long as the value changed with it.
    EXPECT_EQ(integers, 14);
}

TEST_F(ScriptProperties, OtherNamesAreNoProperties) {
    // Near misses of real names, such as one number past the last reader, along with a method's
    // name and the empty string.
    for (const char* name : {"caReader6", "account8", "money2", "readerName", "ConnectCard", ""}) {
        EXPECT_FALSE(page_->hasProperty(name)) << name;
        EXPECT_EQ(page_->get(name), std::nullopt) << name;
        EXPECT_FALSE(page_->set(name, Value("1"))) << name;
    }
}

TEST_F(ScriptProperties, EveryPropertyIsWrittenAndReadBack) {
    // What a write of "Z9" (or of 9) reads back as, where it is not that.
    const std::map<std::string, Value> special = {
        {"iDisConnectType", Value(int32_t{3})},
        {"iResetType", Value(int32_t{0})},
        {"Pin", Value("Z9FFFFFFFFFFFFFF")},
        {"money", Value("000000000000Z9")},
        {"MerchantID", Value(std::string(28, '0') + "Z9")},
        {"SupportURL", Value("0")},
        {"isPullPlugReader", Value("True")},
    };
    for (const Property& property : scriptProperties()) {
        SCOPED_TRACE(property.name);
        bool integer = property.type == PropertyType::Integer;
        Value written = integer ? Value(int32_t{9}) : Value("Z9");
        EXPECT_TRUE(page_->set(property.name, written));
        auto it = special.find(property.name);
        // Properties not listed in special must give back exactly what was written. Those listed
        // clamp, pad or replace it: 9 becomes 3 for iDisConnectType, and "Z9" grows to 14
        // characters for money.
        EXPECT_EQ(page_->get(property.name), it == special.end() ? written : it->second);
    }
}

TEST_F(ScriptProperties, IntegerWritesOfEveryVariantType) {
    const std::pair<Value, int32_t> cases[] = {
        {Value(2.9), 2},          {Value(-2.9), -2},     {Value(true), 1},
        {Value(false), 0},        {Value("3"), 0},       {Value::null(), 0},
        {Value(), 0},             {Value(1e10), INT32_MIN}, {Value(int32_t{-5}), -5},
    };
    // Fractions are cut toward zero, so -2.9 gives -2. A number too large for 32 bits gives
    // INT32_MIN, and text is not parsed: "3" stores 0.
    for (const auto& [value, stored] : cases) {
        EXPECT_TRUE(page_->set("curAccntIndex", value)) << value;
        EXPECT_EQ(page_->get("curAccntIndex"), Value(stored)) << value;
    }
    // The loop ended with -5 stored, so reading 0 afterwards shows that the object was accepted
    // and written as 0, not ignored.
    EXPECT_TRUE(page_->set("curAccntIndex", Value::object(page_->window())));
    EXPECT_EQ(page_->get("curAccntIndex"), Value(int32_t{0}));
}

TEST_F(ScriptProperties, TextWritesTakeStringsOnly) {
    // A known value, so that each refused write below can be seen to leave it alone.
    ASSERT_TRUE(page_->set("FdId", Value("12345678")));
    for (const Value& value : {Value(int32_t{5}), Value(2.5), Value(true), Value::null(), Value()}) {
        EXPECT_FALSE(page_->set("FdId", value)) << value;
        EXPECT_EQ(page_->get("FdId"), Value("12345678")) << value;
    }
    // The length of 9 includes the zero byte, and the text is cut there. The literal is split
    // because "\056" would be read as a single octal character.
    EXPECT_TRUE(page_->set("FdId", Value(std::string("1234\0" "5678", 9))));
    EXPECT_EQ(page_->get("FdId"), Value("1234"));
    EXPECT_TRUE(page_->set("Pin", Value(std::string("1234\0" "56", 7))));
    // The four digits before the zero byte are filled up with F to 16 characters.
    EXPECT_EQ(page_->get("Pin"), Value("1234FFFFFFFFFFFF"));
    // Longer text is cut to 255 characters and the write still succeeds.
    EXPECT_TRUE(page_->set("ICC", Value(std::string(400, 'c'))));
    EXPECT_EQ(page_->get("ICC"), Value(std::string(255, 'c')));
}

TEST_F(ScriptProperties, SpecialSettersAsThePageUsesThem) {
    EXPECT_TRUE(page_->set("iDisConnectType", Value(int32_t{7})));
    // Out of range, so it becomes 3, as 9 does in the case above.
    EXPECT_EQ(page_->get("iDisConnectType"), Value(int32_t{3}));
    EXPECT_TRUE(page_->set("iResetType", Value(int32_t{0})));
    // A written 0 reads back as 2, whereas 9 reads back as 0, so this setter does not simply
    // clamp.
    EXPECT_EQ(page_->get("iResetType"), Value(int32_t{2}));
    EXPECT_TRUE(page_->set("money", Value("1234500")));
    EXPECT_EQ(page_->get("money"), Value("00000001234500"));
    EXPECT_TRUE(page_->set("MerchantID", Value("ABC")));
    EXPECT_EQ(page_->get("MerchantID"), Value(std::string(27, '0') + "ABC"));

    // The list separates its reader names with a bar. It has to be set before baReaderName, since
    // writing the name is what looks it up.
    EXPECT_TRUE(page_->set("noPullPlugReader", Value("Reader A|Reader B")));
    EXPECT_TRUE(page_->set("baReaderName", Value("Reader B")));
    EXPECT_EQ(page_->get("isPullPlugReader"), Value("False"));
    EXPECT_TRUE(page_->set("noPullPlugReader", Value("")));
    // Emptying the list alone does not change the answer. Only the next write of baReaderName
    // works it out again, and then the reader is no longer listed.
    EXPECT_EQ(page_->get("isPullPlugReader"), Value("False"));
    EXPECT_TRUE(page_->set("baReaderName", Value("Reader B")));
    EXPECT_EQ(page_->get("isPullPlugReader"), Value("True"));
}

TEST_F(ScriptProperties, ReadingAndWritingEveryPropertyLeavesNoBrowserBlock) {
    std::size_t blocks = host::liveBlocks();
    for (const Property& property : scriptProperties()) {
        ASSERT_TRUE(page_->get(property.name)) << property.name;
    }
    // Text that was read comes in browser memory and must have been freed by now. Reads are
    // checked apart from writes so that a leftover block points to one of the two.
    EXPECT_EQ(host::liveBlocks(), blocks);
    for (const Property& property : scriptProperties()) {
        bool integer = property.type == PropertyType::Integer;
        ASSERT_TRUE(page_->set(property.name, integer ? Value(int32_t{1}) : Value("value")))
            << property.name;
    }
    EXPECT_EQ(host::liveBlocks(), blocks);
}

TEST_F(ScriptProperties, WithoutBrowserMemoryTextAccessFailsAndChangesNothing) {
    ASSERT_TRUE(page_->set("TAC", Value("A1B2")));
    useFaultyBrowser();
    BrowserFaults::allocationsBeforeFailure = 0;
    EXPECT_EQ(page_->get("TAC"), std::nullopt);
    // The write needs browser memory too, and has to fail before it touches the stored text.
    EXPECT_FALSE(page_->set("TAC", Value("FFFF")));
    EXPECT_EQ(page_->get("uiSW12"), Value(int32_t{0}));  // integers need no memory
    // Memory must be back before the last read, which shows that the failed write left "A1B2" in
    // place.
    BrowserFaults::allocationsBeforeFailure = -1;
    EXPECT_EQ(page_->get("TAC"), Value("A1B2"));
}

}  // namespace
}  // namespace webatm
