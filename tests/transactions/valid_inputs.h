// Page inputs of the right form for all five transactions at once: each
// transaction takes the ones its message carries.
#pragma once

#include <utility>

namespace webatm::testing {

inline constexpr std::pair<const char*, const char*> kValidTransactionInputs[] = {
    {"money", "1234500"},
    {"FdId", "FD000001"},
    {"FdChkCode", "CHK00001"},
    {"DateTime", "20261218093000"},
    {"ImprtAccnt", "9999888877776666"},
    {"AcceptNo", "8120001"},
    {"PaymentType", "TAX01"},
    {"CancelNo", "CANCEL0000000001"},
    {"MerchantID", "MERCHANT0001"},
    {"OptionData1", "PAGE-DATA-0001"},
};

}  // namespace webatm::testing
