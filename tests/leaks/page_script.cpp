/*
 * Turns a stream of bytes into steps on one page object and holds the answers against the property
 * and method tables. A step's first byte picks its kind, and the name and values it needs are
 * drawn from the same input after it. The results of writes, reads and calls go straight into a
 * check, which prints a reason and aborts when a rule is broken; the remaining callbacks run with
 * their results unused. Whether the page's site is admitted is settled once, before the first
 * step, and decides which rules the checks apply.
 */
#include "tests/leaks/page_script.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "card/properties.h"
#include "browser/value.h"
#include "service/method_table.h"
#include "service/site_check.h"
#include "tests/pcsc_double/pcsc_double.h"
#include "webatm/settings.h"

namespace webatm::testing {

namespace {

using host::Value;

// Longer than every field of the card state (1023 characters at most).
constexpr std::size_t kLongestText = 1500;

// Three byte values lead to each table name and the rest to free text, for which 0 to 23 bytes are
// asked. This mix needs 3 * kPropertyCount to stay below 256: with 86 properties the product is
// 258 and no byte would be left for other names.
std::string propertyName(fuzz::Input& input) {
    const uint8_t index = input.byte();
    if (index < 3 * kPropertyCount) return scriptProperties()[index % kPropertyCount].name;
    return input.text(input.byte() % 24);  // any other name
}

std::string methodName(fuzz::Input& input) {
    const uint8_t index = input.byte();
    // Ten byte values for each method, so calls mostly hit real names; from 26 methods on, no byte
    // would lead to free text.
    if (index < 10 * kMethodCount) return scriptMethods()[index % kMethodCount].name;
    return input.text(input.byte() % 24);
}

Value anyValue(host::Page& page, fuzz::Input& input) {
    switch (input.byte() % 8) {
        case 0: return Value();
        case 1: return Value::null();
        case 2: return Value(input.byte() % 2 == 1);
        case 3: return Value(static_cast<int32_t>(input.u32()));
        case 4: {
            const uint64_t bits = input.u32() | (static_cast<uint64_t>(input.u32()) << 32);
            double number = 0;
            // Copying the bits instead of converting a number lets NaN, infinities and denormals
            // turn up too.
            std::memcpy(&number, &bits, sizeof number);
            return Value(number);
        }
        case 5: return Value::object(input.byte() % 2 ? page.window() : page.object());
        // Lengths run from 0 to 1500, so some strings overrun the 1023 characters a field holds.
        case 6: return Value(input.text(input.u16() % (kLongestText + 1)));
        default: return Value(input.text(input.byte() % 32));  // short strings, the common case
    }
}

std::vector<Value> arguments(host::Page& page, fuzz::Input& input) {
    std::vector<Value> args;
    // Three out of four byte values give no arguments and use up no second byte. Bytes 4 and 5
    // give two: 4 % 4 is 0, and 5 % 3 is 2.
    for (int count = input.byte() % 4 == 0 ? input.byte() % 3 : 0; count > 0; --count) {
        args.push_back(anyValue(page, input));
    }
    return args;
}

// The longest text field of the card state (noPullPlugReader).
constexpr std::size_t kLongestField = 1023;

// Must not return: checkRead and checkCall dereference their optional right after the line that
// reports an empty one here.
[[noreturn]] void violated(const std::string& what) {
    std::fprintf(stderr, "page script: %s\n", what.c_str());
    std::abort();
}

// Pages of another site may read and write no property but SupportURL.
bool openToThePage(bool admitted, const Property& property) {
    return admitted || std::string_view(property.name) == "SupportURL";
}

// A property read gives the property's kind, and never more text than a
// field holds; any other name is no property.
void checkRead(bool admitted, const std::string& name, const std::optional<Value>& value) {
    const Property* property = findProperty(name);
    if (!property || !openToThePage(admitted, *property)) {
        if (value) violated("\"" + name + "\" reads, but is no property or closed to this page");
        return;
    }
    if (!value) violated(name + " could not be read");
    const bool integer = property->type == PropertyType::Integer;
    if (integer ? !value->isInt() : !value->isString()) violated(name + " reads with the wrong kind");
    if (value->asString().size() > kLongestField) violated(name + " reads longer than any field");
}

// Only an accepted write can break a rule. A refused one passes for any name, because the value
// drawn may be of any kind.
void checkWrite(bool admitted, const std::string& name, bool accepted) {
    const Property* property = findProperty(name);
    if (accepted && (!property || !openToThePage(admitted, *property))) {
        violated("\"" + name + "\" takes a write, but is no property or closed to this page");
    }
}

// A method with a card operation gives back an Int32, any other name
// fails. For a page of another site every card method gives back 1016
// without a single PC/SC call.
void checkCall(bool admitted, const std::string& name, std::size_t pcscCallsBefore,
               const std::optional<Value>& result) {
    const ScriptMethod* method = findMethod(name);
    // A table entry without an operation counts as an unknown name: it must give no result.
    if (!method || !method->operation) {
        if (result) violated("\"" + name + "\" is no callable method but answers");
        return;
    }
    if (!result || !result->isInt()) violated(name + " gave back no Int32");
    if (!admitted) {
        if (result->asInt() != 1016) violated(name + " from another site was not refused");
        if (pcscdouble::calls().size() != pcscCallsBefore) violated(name + " from another site reached PC/SC");
    }
}

}  // namespace

PageScriptCounts runPageScript(host::Page& page, fuzz::Input& input, std::size_t maxSteps) {
    PageScriptCounts counts;
    const bool admitted = CheckURL(page.url(), settings::kAllowURL);
    while (!input.empty() && counts.total() < maxSteps) {
        const uint8_t step = input.byte();
        if (step < 100) {
            // Drawn in its own statement so that the name's bytes come before the value's.
            const std::string name = propertyName(input);
            checkWrite(admitted, name, page.set(name, anyValue(page, input)));
            ++counts.writes;
        } else if (step < 190) {
            const std::string name = propertyName(input);
            checkRead(admitted, name, page.get(name));
            ++counts.reads;
        } else if (step < 240) {
            const std::string name = methodName(input);
            std::vector<Value> args = arguments(page, input);
            // Counted before the invoke, since the order in which the arguments below are
            // evaluated is not fixed. An admitted page's count is never compared, so 0 will do.
            const std::size_t pcscCallsBefore = admitted ? 0 : pcscdouble::calls().size();
            checkCall(admitted, name, pcscCallsBefore, page.invoke(name, args));
            ++counts.calls;
        } else {
            // Steps 240 to 255 land here, two for each remainder: 243 % 8 is 3 and removes a
            // property. Remainders 6 and 7 share the default, a read that skips checkRead.
            switch (step % 8) {
                case 0: page.hasProperty(propertyName(input)); break;
                case 1: page.hasMethod(methodName(input)); break;
                case 2: page.enumerate(); break;
                case 3: page.removeProperty(propertyName(input)); break;
                case 4: page.invokeDefault(arguments(page, input)); break;
                case 5: page.construct(arguments(page, input)); break;
                default: page.get(propertyName(input)); break;
            }
            ++counts.others;
        }
    }
    return counts;
}

}  // namespace webatm::testing
