/*
 * Carries text across the border between UTF-8 bytes and JavaScriptCore strings. On the way in,
 * decodeOne takes one code point at a time and the ScriptString constructor re-encodes it as
 * UTF-16 units. On the way out, utf8Of lets JavaScriptCore do the encoding and trims the result,
 * and the overload for values first turns the value into a string.
 */
#include "browser/script_text.h"

#include <vector>

namespace webatm::host {
namespace {

constexpr char16_t kReplacement = 0xFFFD;

// One code point from UTF-8 at s[i]; i moves past it. Malformed sequences
// give U+FFFD and move one byte on.
char32_t decodeOne(std::string_view s, std::size_t& i) {
    auto byte = [&](std::size_t at) { return static_cast<unsigned char>(s[at]); };
    unsigned char lead = byte(i);
    if (lead < 0x80) {
        ++i;
        return lead;
    }
    // The lead's high bits tell how many continuation bytes follow: 0xC3 >> 5 is 6, so one. A
    // stray continuation byte such as 0x80 fits no pattern and gives -1.
    int extra = (lead >> 5) == 0x6 ? 1 : (lead >> 4) == 0xE ? 2 : (lead >> 3) == 0x1E ? 3 : -1;
    if (extra < 0 || i + extra >= s.size()) {
        ++i;
        return kReplacement;
    }
    // The mask keeps the payload bits of the lead. For E2 82 AC it leaves 2, and the loop then
    // builds 0x82 and 0x20AC.
    char32_t cp = lead & (0x3F >> extra);
    for (int k = 1; k <= extra; ++k) {
        if ((byte(i + k) & 0xC0) != 0x80) {
            ++i;
            return kReplacement;
        }
        cp = (cp << 6) | (byte(i + k) & 0x3F);
    }
    static constexpr char32_t kSmallest[] = {0, 0x80, 0x800, 0x10000};
    // Rejects overlong forms (C0 80 would decode to 0, below 0x80), values past the Unicode range
    // and lone surrogates.
    if (cp < kSmallest[extra] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
        ++i;
        return kReplacement;
    }
    i += extra + 1;
    return cp;
}

}  // namespace

ScriptString::ScriptString(std::string_view utf8) {
    std::vector<JSChar> units;
    // One unit per byte is always enough: even a four-byte sequence gives only two units.
    units.reserve(utf8.size());
    for (std::size_t i = 0; i < utf8.size();) {
        char32_t cp = decodeOne(utf8, i);
        if (cp < 0x10000) {
            units.push_back(static_cast<JSChar>(cp));
        } else {
            // U+1F600 becomes 0xF600 here, then the pair D83D DE00.
            cp -= 0x10000;
            units.push_back(static_cast<JSChar>(0xD800 + (cp >> 10)));
            units.push_back(static_cast<JSChar>(0xDC00 + (cp & 0x3FF)));
        }
    }
    ref_ = JSStringCreateWithCharacters(units.data(), units.size());
}

ScriptString::~ScriptString() {
    if (ref_) JSStringRelease(ref_);
}

std::string utf8Of(JSStringRef text) {
    std::size_t capacity = JSStringGetMaximumUTF8CStringSize(text);
    std::string out(capacity, '\0');
    std::size_t written = JSStringGetUTF8CString(text, out.data(), capacity);
    out.resize(written > 0 ? written - 1 : 0);  // the count includes the final NUL
    return out;
}

std::string utf8Of(JSContextRef ctx, JSValueRef value) {
    JSValueRef exception = nullptr;
    JSStringRef text = JSValueToStringCopy(ctx, value, &exception);
    if (!text) return {};
    // The converted string arrives with a reference that is ours to drop; the adopting constructor
    // takes it over.
    ScriptString owned(text);
    return utf8Of(owned);
}

JSValueRef makeScriptString(JSContextRef ctx, std::string_view utf8) {
    ScriptString text(utf8);
    return JSValueMakeString(ctx, text);
}

}  // namespace webatm::host
