// Prints the generated part of the page library from the plug-in's own
// tables, so the library can never drift from them:
//   webatm-pagelib-tables js    the tables of webatm.js: the method names, the
//                               property names with their types, and the
//                               meanings of results and uiSW12 numbers
//   webatm-pagelib-tables dts   the members of the card service in webatm.d.ts
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <string>
#include <string_view>

#include "card/amount.h"
#include "card/properties.h"
#include "card/result_codes.h"
#include "plugin/script_methods.h"

namespace {

// A JavaScript string literal in single quotes.
std::string quoted(std::string_view text) {
    std::string out = "'";
    for (char c : text) {
        if (c == '\'' || c == '\\') out += '\\';
        out += c;
    }
    return out + "'";
}

void printMethods() {
    std::puts("/** The 21 methods a page may call, in the plug-in's order. */");
    std::puts("export const METHODS = Object.freeze([");
    for (const auto& method : webatm::scriptMethods()) {
        if (method.operation) std::printf("  %s,\n", quoted(method.name).c_str());
    }
    std::puts("]);");
}

void printProperties() {
    std::puts("/** The 75 properties, in the plug-in's order, each 'integer' or 'text'. */");
    std::puts("export const PROPERTY_TYPES = Object.freeze({");
    for (const auto& property : webatm::scriptProperties()) {
        const char* type = property.type == webatm::PropertyType::Integer ? "integer" : "text";
        std::printf("  %s: '%s',\n", property.name, type);
    }
    std::puts("});");
}

// What a table's key looks like: a status word in hex, a negative number quoted.
std::string keyOf(const webatm::CodeMeaning& entry) {
    if (entry.kind == webatm::CodeKind::StatusWord) {
        char hex[16];
        std::snprintf(hex, sizeof hex, "0x%04llX", static_cast<unsigned long long>(entry.value));
        return hex;
    }
    std::string key = std::to_string(entry.value);
    return entry.value < 0 ? "'" + key + "'" : key;
}

enum class Column { English, Chinese, Name };

void printMeanings(webatm::CodeKind kind, Column column, const char* comment, const char* name) {
    std::printf("/** %s */\nexport const %s = Object.freeze({\n", comment, name);
    for (const auto& entry : webatm::codeMeanings()) {
        if (entry.kind != kind) continue;
        const char* text = column == Column::English ? entry.meaning
                         : column == Column::Chinese ? entry.chinese : entry.name;
        std::printf("  %s: %s,\n", keyOf(entry).c_str(), quoted(text).c_str());
    }
    std::puts("});");
}

void printRuleMeaning(const webatm::Meaning& meaning, const char* comment, const char* name) {
    std::printf("/** %s */\nexport const %s = Object.freeze({ en: %s, 'zh-TW': %s });\n", comment, name,
                quoted(meaning.english).c_str(), quoted(meaning.chinese).c_str());
}

void printAllMeanings() {
    using webatm::CodeKind;
    struct Table {
        CodeKind kind;
        const char* what;
        const char* name;
    };
    const Table tables[] = {
        {CodeKind::MethodResult, "the numbers methods give back", "METHOD_RESULTS"},
        {CodeKind::PluginError, "the plug-in's own numbers held in uiSW12", "PLUGIN_ERRORS"},
        {CodeKind::StatusWord, "the card status words commonly held in uiSW12 (SW1 * 256 + SW2)", "STATUS_WORDS"},
        {CodeKind::PcscError, "the PC/SC errors a page commonly meets, as methods give them back", "PCSC_ERRORS"},
    };
    for (const Table& table : tables) {
        std::string comment = std::string("Meanings of ") + table.what + ".";
        printMeanings(table.kind, Column::English, comment.c_str(), table.name);
        comment = std::string("Meanings of ") + table.what + ", in Traditional Chinese.";
        printMeanings(table.kind, Column::Chinese, comment.c_str(), (std::string(table.name) + "_ZH").c_str());
    }
    printMeanings(CodeKind::PcscError, Column::Name, "The PC/SC names of those errors.", "PCSC_ERROR_NAMES");
    printRuleMeaning(webatm::kPcscErrorMeaning, "The meaning of any other negative result.", "PCSC_ERROR_OTHER");
    std::printf("/** uiSW12 & 0x%04X === 0x%04X: the card refused the PIN; the low 4 bits count the tries left. */\n",
                webatm::kWrongPinMask, webatm::kWrongPinTriesRemain);
    std::printf("const WRONG_PIN_MASK = 0x%04X;\nconst WRONG_PIN_TRIES_REMAIN = 0x%04X;\n", webatm::kWrongPinMask,
                webatm::kWrongPinTriesRemain);
    printRuleMeaning(webatm::kWrongPinMeaning, "The meaning of a wrong PIN's status word.", "WRONG_PIN");
}

// How many characters of a text the property keeps: what a write of a
// longer text than any field holds leaves in it.
std::size_t keptCharacters(const webatm::Property& property) {
    property.putText(std::string(4096, 'x'));
    std::size_t kept = property.getText().size();
    property.putText("");
    return kept;
}

[[noreturn]] void unlike(const webatm::Property& property, const char* rule) {
    std::fprintf(stderr, "webatm-pagelib-tables: %s does not store a write as %s\n", property.name, rule);
    std::exit(1);
}

// A property the library stores as written: checked here against the core,
// so a setter that does more cannot be taken for a plain one.
void checkStoredAsWritten(const webatm::Property& property) {
    if (property.type == webatm::PropertyType::Integer) {
        for (int32_t value : {std::numeric_limits<int32_t>::min(), -1, 0, 7, std::numeric_limits<int32_t>::max()}) {
            property.putInteger(value);
            if (property.getInteger() != value) unlike(property, "written");
        }
        return;
    }
    for (std::string_view text : {"", "ab", "0012"}) {
        property.putText(text);
        if (property.getText() != text) unlike(property, "written");
    }
}

std::string choicesRule(const webatm::NumberChoices& choices) {
    std::string rule = "['choice', [";
    for (const auto& choice : choices.kept) {
        if (rule.back() != '[') rule += ", ";
        rule += "[" + std::to_string(choice.written) + ", " + std::to_string(choice.stored) + "]";
    }
    return rule + "], " + std::to_string(choices.otherwise) + "]";
}

// The rule the library follows to know a property's stored form at once
// after a write, made from the core's setters and their constants.
std::string writeRule(const webatm::Property& property) {
    using namespace webatm;
    if (property.putInteger == card_put_iDisConnectType) return choicesRule(disconnectTypeChoices());
    if (property.putInteger == card_put_iResetType) return choicesRule(resetTypeChoices());
    if (property.putText == card_put_SupportURL || property.putText == card_put_isPullPlugReader)
        return "['unchanged']";
    if (property.type == PropertyType::Integer) {
        checkStoredAsWritten(property);
        return "['integer']";
    }
    std::string kept = std::to_string(keptCharacters(property));
    if (property.putText == card_put_Pin) return "['pin-block', " + std::to_string(kPinBlockWidth) + "]";
    if (property.putText == card_put_money) return "['zero-filled', " + kept + ", " + std::to_string(kMoneyWidth) + "]";
    if (property.putText == card_put_MerchantID)
        return "['zero-filled', " + kept + ", " + std::to_string(kMerchantIDWidth) + "]";
    if (property.putText == card_put_baReaderName) return "['reader-name', " + kept + "]";
    checkStoredAsWritten(property);
    return "['text', " + kept + "]";
}

void printWriteRules() {
    std::puts("// How each property stores a write, so a read at once after it gives what");
    std::puts("// the card service stored: ['integer'], ['choice', [[written, stored]...],");
    std::puts("// otherwise], ['text', kept], ['pin-block', width], ['zero-filled', kept,");
    std::puts("// width], ['reader-name', kept] (also works out isPullPlugReader),");
    std::puts("// ['unchanged']; kept is the most UTF-8 bytes the field holds.");
    std::puts("const WRITE_RULES = Object.freeze({");
    for (const auto& property : webatm::scriptProperties()) {
        std::printf("  %s: %s,\n", property.name, writeRule(property).c_str());
    }
    std::puts("});");
}

}  // namespace

void printDeclarations() {
    std::puts("  // BEGIN generated tables: made from the plug-in's own tables by webatm-pagelib-tables; do not edit.");
    for (const auto& method : webatm::scriptMethods()) {
        if (method.operation) std::printf("  %s(): Promise<number>;\n", method.name);
    }
    for (const auto& property : webatm::scriptProperties()) {
        bool integer = property.type == webatm::PropertyType::Integer;
        std::printf("  %s: %s;\n", property.name, integer ? "number" : "string");
    }
    std::puts("  // END generated tables");
}

void printTables() {
    std::puts("// BEGIN generated tables: made from the plug-in's own tables by webatm-pagelib-tables; do not edit.");
    printMethods();
    printProperties();
    printWriteRules();
    printAllMeanings();
    std::puts("// END generated tables");
}

int main(int argc, char** argv) {
    std::string_view what = argc == 2 ? argv[1] : "";
    if (what == "js") printTables();
    else if (what == "dts") printDeclarations();
    else {
        std::fputs("usage: webatm-pagelib-tables js|dts\n", stderr);
        return 2;
    }
    return 0;
}
