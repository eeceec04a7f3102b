// Card input: every card method and transaction against a card whose every
// answer the fuzzer may choose. For each command the input decides whether
// the emulated card answers it (so that deep paths stay reachable) or
// whether the answer is arbitrary bytes of any length up to and past the
// 272 bytes that PC/SC delivers, status word included. The person at the
// keyboard confirms or refuses and pulls the card when the input says so.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "card/card_state.h"
#include "card/operations.h"
#include "card/properties.h"
#include "fuzz/default_card.h"
#include "fuzz/fuzz_input.h"
#include "tests/fault_injection/operation_table.h"
#include "tests/pcsc_double/cardsim_card.h"
#include "tests/pcsc_double/pcsc_double.h"
#include "tests/transactions/valid_inputs.h"
#include "ui/headless/person.h"

namespace {

using webatm::fuzz::Input;
namespace headless = webatm::ui::headless;

constexpr const char* kReader = "Fuzz Reader 0";
constexpr std::size_t kLongestAnswer = 300;  // past the 272 bytes PC/SC delivers

// The card: the emulated one, or the input's answer.
pcscdouble::Card fuzzedCard(std::shared_ptr<cardsim::Card> emulated, Input* input) {
    pcscdouble::Card card = pcscdouble::fromCardsim(emulated);
    card.transmit = [emulated, input](std::span<const std::uint8_t> command) {
        const uint8_t choice = input->byte();
        if (choice < 0x80) return emulated->transmit(command);
        return input->bytes(input->u16() % (kLongestAnswer + 1));
    };
    return card;
}

class FuzzHand : public headless::CardHand {
public:
    FuzzHand(std::shared_ptr<cardsim::Card> emulated, Input* input) : emulated_(emulated), input_(input) {}
    void pull() override { pcscdouble::removeCard(kReader); }
    void insert() override { pcscdouble::insertCard(kReader, fuzzedCard(emulated_, input_)); }
    void insertOther(const std::string&) override { insert(); }

private:
    std::shared_ptr<cardsim::Card> emulated_;
    Input* input_;
};

void put(const char* name, const std::string& text) { webatm::findProperty(name)->putText(text); }

void scriptThePerson(Input& input) {
    using headless::ConfirmAction;
    using headless::CardMove;
    const uint8_t choices = input.byte();
    static const ConfirmAction actions[] = {ConfirmAction::ClickConfirm, ConfirmAction::ClickCancel,
                                            ConfirmAction::ClickDecoy1, ConfirmAction::ClickDecoy2,
                                            ConfirmAction::MoveMouse};
    headless::person().addConfirmScript({ConfirmAction::MoveMouse, actions[choices % 5]});
    if (choices & 0x10) {
        const int pullAt = input.byte() % 25;
        const int insertAt = pullAt + input.byte() % 25;
        headless::person().addCountdownScript({{pullAt, CardMove::Pull, {}}, {insertAt, CardMove::Insert, {}}});
    }
}

// A result code the system can give back: 0, 1, -1001, 1016 or a PC/SC
// error code (top bit set).
bool knownResult(int64_t result) {
    return result == 0 || result == 1 || result == -1001 || result == 1016 ||
           (result < 0 && static_cast<uint32_t>(result) >= 0x80100000u);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    setenv("WEBATM_TOOLKIT", "headless", 1);
    webatm::fuzz::defaultCardProfile();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Input input(data, size);
    pcscdouble::reset();
    webatm::resetCardState();
    headless::person().reset();

    auto emulated = webatm::fuzz::freshDefaultCard();
    pcscdouble::addReader(kReader);
    pcscdouble::insertCard(kReader, fuzzedCard(emulated, &input));
    headless::person().setCardHand(std::make_shared<FuzzHand>(emulated, &input));

    const webatm::testing::NamedOperation& operation = webatm::testing::operationAt(input.byte());
    const uint8_t setup = input.byte();
    scriptThePerson(input);

    int64_t result = 0;
    webatm::card_ConnectReader(&result);
    put("baReaderName", kReader);
    if (setup & 1) put("noPullPlugReader", kReader);
    result = 0;
    webatm::card_ConnectCard(&result);
    put("Pin", "123456");
    webatm::findProperty("curAccntIndex")->putInteger(setup >> 4);
    for (const auto& [name, value] : webatm::testing::kValidTransactionInputs) put(name, value);
    result = 0;
    operation.run(&result);
    if (!knownResult(result)) {
        std::fprintf(stderr, "%s gave back %lld, which no operation gives\n", operation.name,
                     static_cast<long long>(result));
        std::abort();
    }
    return 0;
}
