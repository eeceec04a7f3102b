#include "card/amount.h"

#include "card/card_state.h"

namespace webatm {

namespace {

// The amount without its two fraction characters and without the leading
// "0" characters of what remains.
std::string_view integerPart(std::string_view text) {
    if (text.size() <= 2) return {};
    std::string_view whole = text.substr(0, text.size() - 2);
    std::size_t first = whole.find_first_not_of('0');
    return first == std::string_view::npos ? std::string_view() : whole.substr(first);
}

// Groups of three from the right, joined by ",".
std::string groupInThrees(std::string_view digits) {
    std::string grouped;
    std::size_t lead = digits.size() % 3;
    if (lead == 0) lead = 3;
    grouped.append(digits.substr(0, lead));
    for (std::size_t at = lead; at < digits.size(); at += 3) {
        grouped.push_back(',');
        grouped.append(digits.substr(at, 3));
    }
    return grouped;
}

std::string zeroFilled(std::string_view text, std::size_t width) {
    std::string filled(text.size() < width ? width - text.size() : 0, '0');
    filled.append(text);
    return filled;
}

}  // namespace

AmountForms amountForms(std::string_view text) {
    return AmountForms{zeroFilled(text, kMoneyWidth), groupInThrees(integerPart(text))};
}

void card_put_money(std::string_view text) {
    AmountForms forms = amountForms(text);
    g_card.money = forms.message;
    g_card.money2 = forms.display;
}

}  // namespace webatm
