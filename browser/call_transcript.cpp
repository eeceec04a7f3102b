#include "browser/call_transcript.h"

#include <dlfcn.h>

#include <array>
#include <cstdio>

#include "card/result_codes.h"
#include "browser/object_calls.h"
#include "browser/services.h"

namespace webatm::host {
namespace {

constexpr std::string_view kSW12 = "uiSW12";
// Status words start at 6000 hex; the plug-in's own numbers lie far below.
constexpr int32_t kFirstStatusWord = 0x6000;

// Fields that hold the PIN or its block.
bool isSecret(std::string_view property) { return property == "Pin" || property == "baBuf"; }

std::string hex(uint32_t value, int digits) {
    std::array<char, 16> buf{};
    std::snprintf(buf.data(), buf.size(), "0x%0*X", digits, value);
    return buf.data();
}

// pcsc-lite's name of a PC/SC code, from a private load of the library: in
// the process's global scope it would take the place of the PC/SC test
// double that a test plug-in links. Empty when pcsc-lite is not there.
std::string pcscName(uint32_t code) {
    using Stringify = const char* (*)(long);
    static Stringify stringify = [] {
        void* library = dlopen("libpcsclite.so.1", RTLD_LAZY | RTLD_LOCAL);
        return library ? reinterpret_cast<Stringify>(dlsym(library, "pcsc_stringify_error")) : nullptr;
    }();
    const char* name = stringify ? stringify(static_cast<long>(code)) : nullptr;
    return name ? name : "";
}

std::string withMeaning(std::string text, const char* meaning) {
    return text + ": " + (meaning ? meaning : "no meaning in the table");
}

std::string shown(const Value& value) {
    switch (value.type()) {
    case Value::Type::String: return '"' + value.asString() + '"';
    case Value::Type::Int32: return std::to_string(value.asInt());
    case Value::Type::Double: return std::to_string(value.asDouble());
    case Value::Type::Bool: return value.asBool() ? "true" : "false";
    case Value::Type::Null: return "null";
    case Value::Type::Object: return "(object)";
    case Value::Type::Void: break;
    }
    return "undefined";
}

std::string shownField(const std::string& name, const Value& value) {
    if (!isSecret(name)) return shown(value);
    std::size_t length = value.isString() ? value.asString().size() : shown(value).size();
    return "(" + std::to_string(length) + " characters, not shown)";
}

std::string withoutTrailingSpace(std::string text) {
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' '))
        text.pop_back();
    return text;
}

}  // namespace

std::string describeMethodResult(int32_t result) {
    std::string text = std::to_string(result);
    if (result < 0 && result != kResultPluginError) {
        auto code = static_cast<uint32_t>(result);
        text += " = " + hex(code, 8);
        std::string name = pcscName(code);
        return withMeaning(text, methodResultMeaning(result)) + (name.empty() ? "" : " (" + name + ")");
    }
    return withMeaning(text, methodResultMeaning(result));
}

std::string describeSW12(int32_t sw12) {
    std::string text = std::to_string(sw12);
    if (sw12 == 0) return text + ": no card answer yet";
    if (sw12 >= kFirstStatusWord) text += " = " + hex(static_cast<uint32_t>(sw12), 4);
    return withMeaning(text, sw12Meaning(sw12));
}

void CallTranscript::line(const std::string& text) {
    std::fputs(text.c_str(), out_);
    std::fputc('\n', out_);
    std::fflush(out_);
}

void CallTranscript::begin(std::string_view url) {
    // The plug-in's own output at instance creation ends without a line end.
    std::fputc('\n', out_);
    line("page " + std::string(url));
}

void CallTranscript::methodCalled(NPObject* obj, const std::string& name,
                                  const std::optional<Value>& result) {
    if (!result) {
        line("call " + name + "(): the plug-in refused the call");
        return;
    }
    if (!result->isInt()) {
        line("call " + name + "() = " + shown(*result));
        return;
    }
    line("call " + name + "() = " + describeMethodResult(result->asInt()));
    std::optional<Value> sw12 = objectGet(obj, stringIdentifier(kSW12));
    if (sw12 && sw12->isInt())
        line("     uiSW12 = " + describeSW12(sw12->asInt()));
    else
        line("     uiSW12: not readable by this page");
}

void CallTranscript::propertyRead(const std::string& name, const std::optional<Value>& value) {
    if (name == kSW12) return;  // the call's line shows it already
    if (value)
        line("read " + name + " = " + shownField(name, *value));
    else
        line("read " + name + ": refused by the plug-in");
}

void CallTranscript::propertyWritten(const std::string& name, const Value& value, bool accepted) {
    line("set " + name + " = " + shownField(name, value) + (accepted ? "" : ": refused by the plug-in"));
}

void CallTranscript::serverAsked(const std::string& method, const std::string& url,
                                 const std::string& body, const ServerReply& reply) {
    std::string text = "server " + method + " " + url + " " + body + " -> ";
    if (reply.status == 0)
        text += "no answer (the server did not run)";
    else
        text += std::to_string(reply.status) + ": " + withoutTrailingSpace(reply.body);
    line(text);
}

}  // namespace webatm::host
