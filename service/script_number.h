// A page's number as an integer property takes it, whichever face it came
// through: a script number is a double.
#pragma once

#include <cstdint>

namespace webatm {

// The number truncated toward zero; -2147483648 when it lies outside the
// signed 32-bit range or is not a number.
int32_t scriptNumberToInt32(double number);

}  // namespace webatm
