// The amount's message form (money) and display form (money2).
#include <string>

#include "card/amount.h"
#include "card_state_fixture.h"

namespace webatm {
namespace {

struct AmountCase {
    std::string text;
    std::string message;
    std::string display;
};

const AmountCase kAmounts[] = {
    {"00000000123400", "00000000123400", "1,234"},
    {"1234500", "00000001234500", "12,345"},
    {"12345678901234", "12345678901234", "123,456,789,012"},
    {"123456700", "00000123456700", "1,234,567"},
    {"12300", "00000000012300", "123"},
    {"100", "00000000000100", "1"},
    {"00000000000050", "00000000000050", ""},
    {"50", "00000000000050", ""},
    {"123400", "00000000123400", "1,234"},
    {"1000000000", "00001000000000", "10,000,000"},
    // No character is checked: a letter is grouped like a digit.
    {"0000001A345600", "0000001A345600", "1A3,456"},
    // Outside the defined forms: too short for a fraction, and too long.
    {"5", "00000000000005", ""},
    {"", "00000000000000", ""},
    {"1234567890123456", "1234567890123456", "12,345,678,901,234"},
};

using AmountForm = FreshCardState;

TEST_F(AmountForm, MoneySetterKeepsBothForms) {
    for (const AmountCase& c : kAmounts) {
        SCOPED_TRACE(c.text);
        put("money", c.text);
        EXPECT_EQ(text("money"), c.message);
        EXPECT_EQ(g_card.money.view(), c.message);
        EXPECT_EQ(g_card.money2.view(), c.display);
    }
}

TEST_F(AmountForm, FormsDependOnlyOnTheText) {
    for (const AmountCase& c : kAmounts) {
        AmountForms forms = amountForms(c.text);
        EXPECT_EQ(forms.message, c.message) << c.text;
        EXPECT_EQ(forms.display, c.display) << c.text;
    }
}

}  // namespace
}  // namespace webatm
