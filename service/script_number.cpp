#include "service/script_number.h"

#include <cmath>
#include <limits>

namespace webatm {

int32_t scriptNumberToInt32(double number) {
    // Written so that NaN fails the test too.
    if (!(number > -2147483649.0 && number < 2147483648.0)) return std::numeric_limits<int32_t>::min();
    return static_cast<int32_t>(std::trunc(number));
}

}  // namespace webatm
