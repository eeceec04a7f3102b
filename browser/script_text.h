// Text between the page's JavaScript (JavaScriptCore strings, UTF-16) and
// the stand-in (UTF-8 bytes), embedded NULs kept in both directions.
#ifndef WEBATM_HOST_SCRIPT_TEXT_H
#define WEBATM_HOST_SCRIPT_TEXT_H

#include <JavaScriptCore/JavaScript.h>

#include <string>
#include <string_view>

namespace webatm::host {

// An owned JSStringRef, released at the end of its scope.
class ScriptString {
public:
    explicit ScriptString(std::string_view utf8);
    explicit ScriptString(JSStringRef adopted) : ref_(adopted) {}
    ScriptString(const ScriptString&) = delete;
    ScriptString& operator=(const ScriptString&) = delete;
    ~ScriptString();
    JSStringRef get() const { return ref_; }
    operator JSStringRef() const { return ref_; }

private:
    JSStringRef ref_;
};

// The text as UTF-8; bytes that are not UTF-8 become U+FFFD on the way in.
std::string utf8Of(JSStringRef text);
// The value converted with the script's String(); "" when that throws.
std::string utf8Of(JSContextRef ctx, JSValueRef value);
JSValueRef makeScriptString(JSContextRef ctx, std::string_view utf8);

}  // namespace webatm::host

#endif
