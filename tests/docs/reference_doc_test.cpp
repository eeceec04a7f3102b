// docs/reference.md against the plug-in's own tables: the method names, the
// properties with their types, the result codes and uiSW12 numbers with
// their meanings, and the examples of the amount forms, the MAC and the
// server check. A name or number added to the code and not to the document
// fails here.
#include <gtest/gtest.h>
#include <winscard.h>

#include <charconv>
#include <cstdio>
#include <map>
#include <optional>
#include <set>
#include <string>

#include "card/amount.h"
#include "card/card_state.h"
#include "card/mac.h"
#include "card/operations.h"
#include "card/properties.h"
#include "card/result_codes.h"
#include "service/method_table.h"
#include "tests/docs/markdown_tables.h"
#include "webatm/settings.h"

namespace webatm::docs {
namespace {

// The whole text must be a number: an empty cell, "12a" and "10 to 15" give nullopt, while a
// leading minus is accepted. Tests use this to tell number rows from other rows.
std::optional<int64_t> wholeNumber(std::string_view text) {
    int64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

// Pads to four upper-case digits, so 36864 becomes "9000". The buffer holds up to seven digits.
std::string hex4(int64_t value) {
    char text[8];
    std::snprintf(text, sizeof text, "%04llX", static_cast<unsigned long long>(value));
    return text;
}

// The words the document uses in its type column.
const char* typeName(PropertyType type) { return type == PropertyType::Integer ? "integer" : "text"; }

// The subsection of the result codes that lists each kind of number.
const char* sectionOf(CodeKind kind) {
    // Without a default case, a compiler can warn when a new CodeKind has no section here. The
    // empty title after the switch serves values outside the enumeration.
    switch (kind) {
        case CodeKind::MethodResult: return "Method results";
        case CodeKind::PluginError: return "Plug-in error numbers in uiSW12";
        case CodeKind::StatusWord: return "Card status words in uiSW12";
        case CodeKind::PcscError: return "Reading errors";
    }
    return "";
}

// The document is read once for the suite and shared by its tests, which do not change it. The
// card state is also shared, but it is written by some tests and so is reset before each one.
class ReferenceDoc : public ::testing::Test {
protected:
    static void SetUpTestSuite() { doc_ = MarkdownDocument::load(WEBATM_REFERENCE_DOC); }
    void SetUp() override {
        // Stops the test before its body dereferences doc_, which is empty when the file could not
        // be read.
        ASSERT_TRUE(doc_) << "cannot read " << WEBATM_REFERENCE_DOC;
        // The tests below write to g_card, and the one on start values needs the properties as
        // they are after a reset, whatever ran before.
        resetCardState();
    }
    // A missing heading and a section without tables both give no rows, so a test that loops over
    // them must check that there are some.
    static std::vector<Row> rowsOf(std::string_view title) {
        return MarkdownDocument::tableRows(doc_->section(title));
    }
    static void skipUnlessDevelopmentSettings() {
        if (!settings::kDevelopmentSettings) GTEST_SKIP() << "the examples use the development settings";
    }
    static inline std::optional<MarkdownDocument> doc_;
};

TEST_F(ReferenceDoc, HasAHeadingForEveryMethodAndForNoOtherName) {
    std::set<std::string> documented;
    for (const std::string& heading : MarkdownDocument::headings(doc_->section("Methods"), 3)) {
        const auto names = backtickedNames(heading);
        // A heading with no name in backticks, or with several, is not taken as a method's
        // heading.
        if (names.size() == 1) documented.insert(names.front());
    }
    std::set<std::string> inCode;
    for (const ScriptMethod& method : scriptMethods()) {
        inCode.insert(method.name);
        EXPECT_TRUE(documented.contains(method.name)) << "method not documented: " << method.name;
    }
    // The other direction: a method removed from the code must leave the document too.
    for (const std::string& name : documented) {
        EXPECT_TRUE(inCode.contains(name)) << "documented method the object lacks: " << name;
    }
}

TEST_F(ReferenceDoc, ListsEveryPropertyOnceWithItsType) {
    // Keeps a list of types per name, not a single one, so a property listed twice shows up as two
    // entries instead of overwriting the first. A row may name several properties that share a
    // type.
    std::map<std::string, std::vector<std::string>> typesByName;
    for (const Row& row : rowsOf("All properties")) {
        ASSERT_GE(row.size(), 2u);
        for (const std::string& name : backtickedNames(row[0])) typesByName[name].push_back(row[1]);
    }
    for (const Property& property : scriptProperties()) {
        const auto found = typesByName.find(property.name);
        // Stops here when the name is missing, since the next lines dereference the iterator.
        ASSERT_NE(found, typesByName.end()) << "property not documented: " << property.name;
        ASSERT_EQ(found->second.size(), 1u) << "property listed more than once: " << property.name;
        EXPECT_EQ(found->second.front(), typeName(property.type)) << property.name;
    }
    for (const auto& [name, types] : typesByName) {
        EXPECT_NE(findProperty(name), nullptr) << "documented property the object lacks: " << name;
    }
}

// "Everything starts as 0 or empty, except ..." names exactly the
// properties whose start value is something else.
TEST_F(ReferenceDoc, NamesEveryPropertyThatStartsOtherThanZeroOrEmpty) {
    std::string sentence;
    for (const std::string& line : doc_->section("All properties")) {
        // The sentence may be wrapped over several lines. They are joined with spaces until the
        // first empty line ends the paragraph, so names on its later lines are found too.
        if (line.starts_with("Everything starts as 0 or empty")) sentence = line;
        else if (!sentence.empty() && !line.empty()) sentence += " " + line;
        else if (!sentence.empty()) break;
    }
    ASSERT_FALSE(sentence.empty()) << "no sentence on the start values under \"All properties\"";
    const std::vector<std::string> named = backtickedNames(sentence);
    const std::set<std::string> exceptions(named.begin(), named.end());
    for (const Property& property : scriptProperties()) {
        // Reads the live value through the getter that fits the type. SetUp has just reset the
        // card state, so this is the start value.
        const bool zeroOrEmpty = property.type == PropertyType::Integer ? property.getInteger() == 0
                                                                         : property.getText().empty();
        // Compares both ways: an exception must be named, and a property that starts as 0 or empty
        // must not be.
        EXPECT_EQ(exceptions.contains(property.name), !zeroOrEmpty) << property.name;
    }
}

TEST_F(ReferenceDoc, GivesEveryNumberOfTheResultTableWithItsMeaningWordForWord) {
    for (const CodeMeaning& code : codeMeanings()) {
        SCOPED_TRACE(code.value);
        // Kept in a local variable because `row` points into it after the search loop ends.
        const std::vector<Row> rows = rowsOf(sectionOf(code.kind));
        const Row* row = nullptr;
        for (const Row& candidate : rows) {
            // A cell that is not a number gives nullopt, which does not equal the code's value, so
            // such rows are passed over.
            if (wholeNumber(candidate.front()) == code.value) row = &candidate;
        }
        ASSERT_NE(row, nullptr) << "number not documented under \"" << sectionOf(code.kind) << "\"";
        EXPECT_EQ(row->back(), code.meaning);
        if (code.kind == CodeKind::StatusWord) {
            // Status word rows carry the hexadecimal form in their second cell, for example 9000
            // for 36864.
            EXPECT_EQ((*row)[1], hex4(code.value));
        }
        if (code.kind == CodeKind::PcscError) {
            // The bracket is part of the comparison, so a longer name that begins with this one
            // does not match.
            EXPECT_TRUE((*row)[1].starts_with(std::string(code.name) + " (")) << (*row)[1];
        }
    }
}

TEST_F(ReferenceDoc, DocumentsNoNumberTheCodeDoesNotHave) {
    for (CodeKind kind : {CodeKind::MethodResult, CodeKind::PluginError, CodeKind::StatusWord, CodeKind::PcscError}) {
        for (const Row& row : rowsOf(sectionOf(kind))) {
            const auto number = wholeNumber(row.front());
            // Rows that start with something other than one number are left out here; the range of
            // wrong-PIN words has its own test below.
            if (!number) continue;
            bool known = false;
            // Kind and value must both match: a number known under another kind does not excuse a
            // row in this section.
            for (const CodeMeaning& code : codeMeanings()) known |= code.kind == kind && code.value == *number;
            EXPECT_TRUE(known) << sectionOf(kind) << ": " << *number;
        }
    }
}

// The one status word the code recognises by a pattern rather than a row.
TEST_F(ReferenceDoc, StatesTheWrongPinRangeAsTheCodeReadsIt) {
    const Row* range = nullptr;
    const std::vector<Row> rows = rowsOf(sectionOf(CodeKind::StatusWord));
    for (const Row& row : rows) {
        // `row` refers to an element of `rows`, so the pointer stays valid after the loop.
        if (row.front().find(" to ") != std::string::npos) range = &row;
    }
    ASSERT_NE(range, nullptr);
    const std::string& cell = range->front();
    const auto first = wholeNumber(cell.substr(0, cell.find(" to ")));
    // Skips the four characters of " to ": in "10 to 15" the separator is at 2, so the parts are
    // "10" and, from position 6, "15".
    const auto last = wholeNumber(cell.substr(cell.find(" to ") + 4));
    ASSERT_TRUE(first && last);
    auto meaning = [](int64_t sw12) {
        const char* m = sw12Meaning(static_cast<int32_t>(sw12));
        // sw12Meaning may return null, which cannot become a std::string; empty text stands for no
        // meaning.
        return std::string(m ? m : "");
    };
    for (int64_t sw12 = *first; sw12 <= *last; ++sw12) EXPECT_EQ(meaning(sw12), range->back()) << sw12;
    // The neighbours on both sides must read differently, so a documented range that is too narrow
    // fails as well as one that is too wide.
    EXPECT_NE(meaning(*first - 1), range->back());
    EXPECT_NE(meaning(*last + 1), range->back());
}

// The page sees a PC/SC code as its 32 bits read as signed.
TEST_F(ReferenceDoc, PcscResultsAreTheCodesOfThePcscHeader) {
    // The values come from the PC/SC header by name, which makes them independent of both the
    // code's table and the document.
    const std::map<std::string, LONG> codes = {
        {"SCARD_E_INVALID_HANDLE", SCARD_E_INVALID_HANDLE},
        {"SCARD_E_UNKNOWN_READER", SCARD_E_UNKNOWN_READER},
        {"SCARD_E_SHARING_VIOLATION", SCARD_E_SHARING_VIOLATION},
        {"SCARD_E_NOT_TRANSACTED", SCARD_E_NOT_TRANSACTED},
        {"SCARD_E_NO_SMARTCARD", SCARD_E_NO_SMARTCARD},
        {"SCARD_E_PROTO_MISMATCH", SCARD_E_PROTO_MISMATCH},
        {"SCARD_E_NO_SERVICE", SCARD_E_NO_SERVICE},
        {"SCARD_E_NO_READERS_AVAILABLE", SCARD_E_NO_READERS_AVAILABLE},
        {"SCARD_W_RESET_CARD", SCARD_W_RESET_CARD},
        {"SCARD_W_REMOVED_CARD", SCARD_W_REMOVED_CARD},
        {"SCARD_E_TIMEOUT", SCARD_E_TIMEOUT},
        {"SCARD_E_CANCELLED", SCARD_E_CANCELLED},
        {"SCARD_E_READER_UNAVAILABLE", SCARD_E_READER_UNAVAILABLE},
        {"SCARD_W_UNRESPONSIVE_CARD", SCARD_W_UNRESPONSIVE_CARD},
        {"SCARD_W_UNPOWERED_CARD", SCARD_W_UNPOWERED_CARD},
        {"SCARD_E_SERVICE_STOPPED", SCARD_E_SERVICE_STOPPED},
    };
    // The core's table, from which the page library's is made, holds the same codes.
    for (const CodeMeaning& meaning : codeMeanings()) {
        if (meaning.kind != CodeKind::PcscError) continue;
        const auto code = codes.find(meaning.name);
        ASSERT_NE(code, codes.end()) << "add " << meaning.name << " to this test's table";
        // LONG can be wider than 32 bits, so the value is first cut to 32 bits and then read as
        // signed: 0x80100016 becomes -2146435050.
        EXPECT_EQ(meaning.value, static_cast<int32_t>(static_cast<uint32_t>(code->second))) << meaning.name;
    }
    int checked = 0;
    for (const Row& row : rowsOf("Reading errors")) {
        // Rows without a PC/SC name in the second cell are not checked here.
        if (row.size() < 2 || !row[1].starts_with("SCARD_")) continue;
        const std::string name = row[1].substr(0, row[1].find(' '));
        const auto code = codes.find(name);
        ASSERT_NE(code, codes.end()) << "add " << name << " to this test's table";
        const auto bits = static_cast<uint32_t>(code->second);
        EXPECT_EQ(wholeNumber(row[0]), static_cast<int32_t>(bits)) << name;
        char hex[16];
        // The document writes the code as two groups of four digits, so 0x80100016 is looked for
        // as "(8010 0016)".
        std::snprintf(hex, sizeof hex, "(%04X %04X)", bits >> 16, bits & 0xFFFF);
        EXPECT_NE(row[1].find(hex), std::string::npos) << name << " is " << hex;
        ++checked;
    }
    // Without this the test would pass with nothing compared if the heading or the layout of the
    // table changed.
    EXPECT_GT(checked, 0);
}

TEST_F(ReferenceDoc, AmountExamplesAreWhatTheMoneySetterStores) {
    const std::vector<Row> rows = rowsOf("Amount forms");
    // Guards against a renamed heading: with no rows the loop would have nothing to compare and
    // the test would pass.
    ASSERT_FALSE(rows.empty());
    for (const Row& row : rows) {
        ASSERT_EQ(row.size(), 3u);
        // One call sets both stored forms, which the second and third columns give. cellValue
        // turns "(empty)" into empty text, so an example can stand for an amount that stores
        // nothing.
        card_put_money(cellValue(row[0]));
        EXPECT_EQ(g_card.money.view(), cellValue(row[1])) << row[0];
        EXPECT_EQ(g_card.money2.view(), cellValue(row[2])) << row[0];
    }
}

TEST_F(ReferenceDoc, MacExamplesAreWhatThePluginComputes) {
    skipUnlessDevelopmentSettings();
    const std::vector<Row> rows = rowsOf("Worked example: the MAC");
    ASSERT_FALSE(rows.empty());
    for (const Row& row : rows) {
        ASSERT_EQ(row.size(), 3u);
        // SelfMAC leaves its result in OptionData1, over its own input, so the inputs are set
        // again for each row.
        g_card.TAC = cellValue(row[0]);
        g_card.OptionData1 = cellValue(row[1]);
        SelfMAC();
        EXPECT_EQ(g_card.OptionData1.view(), cellValue(row[2])) << row[0] << " " << row[1];
    }
}

TEST_F(ReferenceDoc, ServerCheckExamplesAreAnswersThePluginAccepts) {
    skipUnlessDevelopmentSettings();
    const std::vector<Row> rows = rowsOf("Worked example: the server check");
    ASSERT_FALSE(rows.empty());
    for (const Row& row : rows) {
        ASSERT_EQ(row.size(), 2u);
        const std::string random = cellValue(row[0]);
        const std::string answer = cellValue(row[1]);
        // The answer AuthenServer expects once the card has given this
        // number (tests/card_access checks that it accepts it then).
        g_card.TAC = random;
        // OptionData1 still holds the previous row's result, which would otherwise enter this
        // row's computation.
        g_card.OptionData1.clear();
        SelfMAC();
        EXPECT_EQ(g_card.OptionData1.view(), answer) << random;
    }
}

TEST_F(ReferenceDoc, DevelopmentSettingsAreThoseOfTheBuild) {
    skipUnlessDevelopmentSettings();
    std::map<std::string, std::string> development;
    for (const Row& row : rowsOf("Settings")) {
        // Takes the setting's name from the second cell and its development value from the fourth;
        // rows of another width are passed over.
        if (row.size() == 4) development[cellValue(row[1])] = cellValue(row[3]);
    }
    // A setting that the table lacks reads as empty text here, so it shows as a mismatch with a
    // setting that is not empty.
    EXPECT_EQ(development["WEBATM_ALLOW_HOST"], settings::kAllowURL);
    EXPECT_EQ(development["WEBATM_MAC_KEY"], settings::kMACKey);
    EXPECT_EQ(development["WEBATM_MAC_CHAIN"], settings::kMACChain);
}

}  // namespace
}  // namespace webatm::docs
