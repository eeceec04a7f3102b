// The browser calls in through C function pointers: nothing may be thrown
// back across them. Callbacks that reach code which can throw run their
// body through catchAtBoundary, once, at the entry.
#pragma once

#include <utility>

namespace webatm {

template <typename Result, typename Body>
Result catchAtBoundary(Result onFailure, Body&& body) noexcept {
    try {
        return std::forward<Body>(body)();
    } catch (...) {
        return onFailure;
    }
}

}  // namespace webatm
