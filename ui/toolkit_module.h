// The one function a toolkit module exports, looked up by name after
// dlopen. It gives a new toolkit (the caller owns it), or nullptr when the
// caller expects another interface version or no display can be opened.
#pragma once

#include "ui/toolkit.h"

namespace webatm::ui {

inline constexpr const char* kCreateToolkitSymbol = "webatm_toolkit_create";
using CreateToolkitFunction = Toolkit* (*)(unsigned interfaceVersion) noexcept;

}  // namespace webatm::ui
