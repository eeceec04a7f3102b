/*
 * Picks the conversion by the property's type, and reports false before any write when the value's
 * kind doesn't fit.
 */
#include "host/page_value_convert.h"

#include "service/script_number.h"

namespace webatm::native {
namespace {

bool writeInteger(const Property& property, const PageValue& value) {
    if (const bool* flag = std::get_if<bool>(&value)) {
        property.putInteger(*flag ? 1 : 0);
        return true;
    }
    if (const double* number = std::get_if<double>(&value)) {
        property.putInteger(scriptNumberToInt32(*number));
        return true;
    }
    // Strings aren't parsed as numbers: "12" is refused here.
    return false;
}

bool writeText(const Property& property, const PageValue& value) {
    const std::string* text = std::get_if<std::string>(&value);
    if (!text) return false;
    std::string_view bytes(*text);
    // Without a NUL, find gives npos and substr keeps the whole text; "12\034" is written as "12".
    property.putText(bytes.substr(0, bytes.find('\0')));
    return true;
}

}  // namespace

bool writeProperty(const Property& property, const PageValue& value) {
    return property.type == PropertyType::Integer ? writeInteger(property, value) : writeText(property, value);
}

}  // namespace webatm::native
