// The amount's two forms: the message form that the transactions put into
// their messages and the grouped display form of the confirmation window.
#pragma once

#include <string>
#include <string_view>

namespace webatm {

inline constexpr std::size_t kMoneyWidth = 14;

struct AmountForms {
    std::string message;  // right-aligned in 14 characters, "0"-filled
    std::string display;  // integer part grouped in threes with ","
};

// Both forms of the page's amount text. The last two characters are the
// fraction; no character is checked. A text longer than 14 characters keeps
// its length in the message form (the transactions then refuse it), and a
// text shorter than two characters has an empty display form.
AmountForms amountForms(std::string_view text);

// Setter of the money property: writes money and money2.
void card_put_money(std::string_view text);

}  // namespace webatm
