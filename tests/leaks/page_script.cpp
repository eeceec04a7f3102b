#include "tests/leaks/page_script.h"

#include <cstring>
#include <string>
#include <vector>

#include "card/properties.h"
#include "host/value.h"
#include "plugin/script_methods.h"

namespace webatm::testing {

namespace {

using host::Value;

// Longer than every field of the card state (1023 characters at most).
constexpr std::size_t kLongestText = 1500;

std::string propertyName(fuzz::Input& input) {
    const uint8_t index = input.byte();
    if (index < 3 * kPropertyCount) return scriptProperties()[index % kPropertyCount].name;
    return input.text(input.byte() % 24);  // any other name
}

std::string methodName(fuzz::Input& input) {
    const uint8_t index = input.byte();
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
            std::memcpy(&number, &bits, sizeof number);
            return Value(number);
        }
        case 5: return Value::object(input.byte() % 2 ? page.window() : page.object());
        case 6: return Value(input.text(input.u16() % (kLongestText + 1)));
        default: return Value(input.text(input.byte() % 32));  // short strings, the common case
    }
}

std::vector<Value> arguments(host::Page& page, fuzz::Input& input) {
    std::vector<Value> args;
    for (int count = input.byte() % 4 == 0 ? input.byte() % 3 : 0; count > 0; --count) {
        args.push_back(anyValue(page, input));
    }
    return args;
}

}  // namespace

PageScriptCounts runPageScript(host::Page& page, fuzz::Input& input, std::size_t maxSteps) {
    PageScriptCounts counts;
    while (!input.empty() && counts.total() < maxSteps) {
        const uint8_t step = input.byte();
        if (step < 100) {
            const std::string name = propertyName(input);
            page.set(name, anyValue(page, input));
            ++counts.writes;
        } else if (step < 190) {
            page.get(propertyName(input));
            ++counts.reads;
        } else if (step < 240) {
            const std::string name = methodName(input);
            std::vector<Value> args = arguments(page, input);
            page.invoke(name, args);
            ++counts.calls;
        } else {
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
