// The transcript of a page session: every method call on the plug-in object
// with its result and then uiSW12 (read through the object), each with its
// meaning from the one table of result codes (card/result_codes.h), every
// property the page reads or writes, and every request to the page's server
// with its answer. PIN fields are never shown, only their length.
//
//   call VerifyPIN() = 0: success ...
//        uiSW12 = 36864 = 0x9000: card: normal completion (90 00)
//   read TAC = "0363A3C0AA8F1BD7"
//   set Pin = (6 characters, not shown)
//   server POST verify tac=...&mac=... -> 200: MAC verified ...
#ifndef WEBATM_HOST_CALL_TRANSCRIPT_H
#define WEBATM_HOST_CALL_TRANSCRIPT_H

#include <cstdio>
#include <string>
#include <string_view>

#include "browser/script_observer.h"

namespace webatm::host {

class CallTranscript final : public ScriptObserver {
public:
    explicit CallTranscript(std::FILE* out) : out_(out) {}

    // The first line: the page address.
    void begin(std::string_view url);

    void methodCalled(NPObject* obj, const std::string& name,
                      const std::optional<Value>& result) override;
    void propertyRead(const std::string& name, const std::optional<Value>& value) override;
    void propertyWritten(const std::string& name, const Value& value, bool accepted) override;
    void serverAsked(const std::string& method, const std::string& url, const std::string& body,
                     const ServerReply& reply) override;

private:
    void line(const std::string& text);
    std::FILE* out_;
};

// "-2146435050 = 0x80100016: an error code of the PC/SC service (Transaction
// failed.)", "1016: the site check refused the page".
std::string describeMethodResult(int32_t result);
// "36864 = 0x9000: card: normal completion (90 00)", "1003: the card ...".
std::string describeSW12(int32_t sw12);

}  // namespace webatm::host

#endif
