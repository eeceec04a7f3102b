// Property values as the host hands them to the page: integer properties
// as numbers, text properties as their bytes.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace webatm::native {

using PropertyValue = std::variant<int32_t, std::string>;

struct NamedValue {
    std::string_view name;  // a property's name from the property table
    PropertyValue value;
    friend bool operator==(const NamedValue&, const NamedValue&) = default;
};

using PropertyValues = std::vector<NamedValue>;

}  // namespace webatm::native
