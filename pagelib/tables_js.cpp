// Prints the generated part of the page library from the plug-in's own
// tables, so the library can never drift from them:
//   webatm-pagelib-tables js    the tables of webatm.js: the method names, the
//                               property names with their types, and the
//                               meanings of results and uiSW12 numbers
//   webatm-pagelib-tables dts   the members of the card service in webatm.d.ts
#include <cstdio>
#include <string>
#include <string_view>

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
    std::puts("/** The 74 properties, in the plug-in's order, each 'integer' or 'text'. */");
    std::puts("export const PROPERTY_TYPES = Object.freeze({");
    for (const auto& property : webatm::scriptProperties()) {
        const char* type = property.type == webatm::PropertyType::Integer ? "integer" : "text";
        std::printf("  %s: '%s',\n", property.name, type);
    }
    std::puts("});");
}

void printMeanings(webatm::CodeKind kind, const char* comment, const char* name) {
    std::printf("/** %s */\nexport const %s = Object.freeze({\n", comment, name);
    for (const auto& entry : webatm::codeMeanings()) {
        if (entry.kind != kind) continue;
        std::string key = kind == webatm::CodeKind::StatusWord ? [&] {
            char hex[16];
            std::snprintf(hex, sizeof hex, "0x%04llX", static_cast<unsigned long long>(entry.value));
            return std::string(hex);
        }() : std::to_string(entry.value);
        if (entry.value < 0) key = "'" + key + "'";
        std::printf("  %s: %s,\n", key.c_str(), quoted(entry.meaning).c_str());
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
    printMeanings(webatm::CodeKind::MethodResult, "Meanings of the numbers methods give back.", "METHOD_RESULTS");
    printMeanings(webatm::CodeKind::PluginError, "Meanings of the plug-in's own numbers held in uiSW12.",
                  "PLUGIN_ERRORS");
    printMeanings(webatm::CodeKind::StatusWord,
                  "Meanings of the card status words commonly held in uiSW12 (SW1 * 256 + SW2).",
                  "STATUS_WORDS");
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
