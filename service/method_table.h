// The script methods: 22 names, 21 of them with a card operation behind.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace webatm {

struct ScriptMethod {
    const char* name;
    void (*operation)(int64_t* result);  // null for GetStatus, which has none
};

inline constexpr std::size_t kMethodCount = 22;

// Every method, in the page's order (ConnectReader first, AuthenServer last).
std::span<const ScriptMethod, kMethodCount> scriptMethods();

// The method of that name (compared exactly), or nullptr.
const ScriptMethod* findMethod(std::string_view name);

}  // namespace webatm
