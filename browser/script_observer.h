// What a page's script does with the plug-in object and with its server, as
// it happens: for a transcript a person can follow. Every call is made after
// the action, with its outcome.
#ifndef WEBATM_HOST_SCRIPT_OBSERVER_H
#define WEBATM_HOST_SCRIPT_OBSERVER_H

#include <optional>
#include <string>

#include "browser/page_server.h"
#include "browser/value.h"
#include "npapi/npruntime.h"

namespace webatm::host {

class ScriptObserver {
public:
    virtual ~ScriptObserver() = default;
    // A method of obj was called; nullopt when invoke answered false.
    virtual void methodCalled(NPObject* obj, const std::string& name,
                              const std::optional<Value>& result) = 0;
    // A property was read; nullopt when getProperty answered false.
    virtual void propertyRead(const std::string& name, const std::optional<Value>& value) = 0;
    // A property was written; accepted is setProperty's answer.
    virtual void propertyWritten(const std::string& name, const Value& value, bool accepted) = 0;
    // An XMLHttpRequest went to the page's server.
    virtual void serverAsked(const std::string& method, const std::string& url,
                             const std::string& body, const ServerReply& reply) = 0;
};

}  // namespace webatm::host

#endif
