/*
 * Puts an emulated card behind the PC/SC double and drives the plug-in's operations against it.
 * SetUp resets the shared state, inserts the card and connects it; a test then sets properties
 * with put() and calls run(), which marks a place in the double's exchange log. The query methods
 * read that log from the mark on, so they describe the latest run() only. The served card and the
 * person's hand both point at the fixture's tacAnswer_, so one assignment changes the TAC answer
 * for whichever card is in the reader.
 */
#include "tests/transactions/transaction_fixture.h"

#include <cstdlib>

#include "card/card_state.h"
#include "card/mac.h"
#include "card/operations.h"
#include "card/properties.h"
#include "tests/card_access/server_answer.h"
#include "tests/pcsc_double/cardsim_card.h"
#include "tests/transactions/valid_inputs.h"

namespace webatm::testing {

std::size_t TransactionTest::runStart_ = 0;

namespace {

constexpr std::uint8_t kTacInstruction = 0xE2;

// INS is the second byte of a command, so anything shorter than two bytes cannot be a TAC command.
bool isTacCommand(std::span<const std::uint8_t> command) {
    return command.size() > 1 && command[1] == kTacInstruction;
}

// A card served through the double; a TAC command may be answered by the
// test in place of the emulated card.
pcscdouble::Card served(std::shared_ptr<cardsim::Card> card, const TacAnswer* tacAnswer) {
    pcscdouble::Card result = pcscdouble::fromCardsim(card);
    // The card is captured by shared ownership, but tacAnswer by pointer: an answer set after
    // insertion still takes effect, and the pointee must outlive the served card. An empty
    // function or a nullopt falls through to the emulated card.
    result.transmit = [card, tacAnswer](std::span<const std::uint8_t> command) {
        if (isTacCommand(command) && *tacAnswer) {
            if (std::optional<Bytes> answer = (*tacAnswer)(command)) return *answer;
        }
        return card->transmit(command);
    };
    return result;
}

// The person's hand on the card in the double's reader. insertOther takes
// the name of a shipped profile.
class DoubleCardHand : public ui::headless::CardHand {
public:
    DoubleCardHand(std::shared_ptr<cardsim::Card> card, const TacAnswer* tacAnswer)
        : card_(std::move(card)), tacAnswer_(tacAnswer) {}
    void pull() override { pcscdouble::removeCard(kReader); }
    void insert() override { pcscdouble::insertCard(kReader, served(card_, tacAnswer_)); }
    // card_ stays as it was, so a later insert() brings back the fixture's card, and
    // lastMessageOnCard() never sees messages sent to this other one.
    void insertOther(const std::string& profile) override {
        auto other = std::make_shared<cardsim::Card>(loadCardProfile(profile));
        pcscdouble::insertCard(kReader, served(other, tacAnswer_));
    }

private:
    std::shared_ptr<cardsim::Card> card_;
    const TacAnswer* tacAnswer_;
};

}  // namespace

cardsim::Profile loadCardProfile(const std::string& name) {
    std::string error;
    std::optional<cardsim::Profile> profile =
        cardsim::loadProfile(std::string(WEBATM_CARDSIM_PROFILES) + "/" + name + ".card", &error);
    // The failure is non-fatal because ASSERT macros need a void function; the test goes on with
    // an empty profile but is marked failed.
    if (!profile) ADD_FAILURE() << "profile " << name << ": " << error;
    return profile.value_or(cardsim::Profile{});
}

Bytes textBytes(const std::string& text) { return Bytes(text.begin(), text.end()); }

std::string independentMac(const std::string& tac, const std::string& pageData) {
    return test::serverAnswer(tac + pageData);
}

std::string expectedOptionData1(const std::string& tac, const std::string& pageData) {
    // The limit itself still gets a MAC. A 127-byte TAC is 254 hex characters, which with 14 of
    // page data makes 268 and yields the marker.
    if (tac.size() + pageData.size() > kMaxMACInput) return kMACTooLong;
    return independentMac(tac, pageData);
}

void TransactionTest::SetUp() {
    setenv("WEBATM_TOOLKIT", "headless", 1);
    pcscdouble::reset();
    resetCardState();
    ui::headless::person().reset();

    card_ = std::make_shared<cardsim::Card>(loadCardProfile("default"));
    pcscdouble::addReader(kReader);
    pcscdouble::insertCard(kReader, served(card_, &tacAnswer_));
    ui::headless::person().setCardHand(std::make_shared<DoubleCardHand>(card_, &tacAnswer_));

    ASSERT_EQ(run(card_ConnectReader), 0);
    put("baReaderName", kReader);
    ASSERT_EQ(run(card_ConnectCard), 0) << pcscdouble::trace();

    put("Pin", kRightPin);
    putInteger("curAccntIndex", 1);
    for (const auto& [name, value] : testing::kValidTransactionInputs) put(name, value);
}

// The run() in here moves the mark, so query a transaction's exchanges before calling this.
void TransactionTest::reinsertAndConnect() {
    int64_t ignored = 0;
    card_DisConnectCard(&ignored);
    pcscdouble::insertCard(kReader, served(card_, &tacAnswer_));
    ASSERT_EQ(run(card_ConnectCard), 0) << pcscdouble::trace();
    put("Pin", kRightPin);
}

void TransactionTest::TearDown() {
    // The hand and the served card point at tacAnswer_, which dies with the fixture, so both are
    // reset while it still exists.
    ui::headless::person().reset();
    pcscdouble::reset();
    resetCardState();
}

void TransactionTest::put(const char* property, const std::string& value) {
    const Property* found = findProperty(property);
    // A failed assertion leaves only this helper; the calling test continues.
    ASSERT_NE(found, nullptr) << property;
    ASSERT_NE(found->putText, nullptr) << property;
    found->putText(value);
}

void TransactionTest::putInteger(const char* property, int32_t value) {
    const Property* found = findProperty(property);
    ASSERT_NE(found, nullptr) << property;
    ASSERT_NE(found->putInteger, nullptr) << property;
    found->putInteger(value);
}

int64_t TransactionTest::run(Operation operation) {
    runStart_ = pcscdouble::exchanges().size();
    // An operation that writes no result counts as 0.
    int64_t result = 0;
    operation(&result);
    return result;
}

std::vector<pcscdouble::Exchange> TransactionTest::exchangesOfRun() const {
    std::vector<pcscdouble::Exchange> all = pcscdouble::exchanges();
    // The clamp covers a log that became shorter than the mark, as after a reset of the double.
    all.erase(all.begin(), all.begin() + static_cast<std::ptrdiff_t>(std::min(runStart_, all.size())));
    return all;
}

std::vector<Bytes> TransactionTest::tacCommandsOfRun() const {
    std::vector<Bytes> commands;
    for (const pcscdouble::Exchange& exchange : exchangesOfRun()) {
        if (isTacCommand(exchange.command)) commands.push_back(exchange.command);
    }
    return commands;
}

bool TransactionTest::accountsReadInRun() const {
    // Record 1 of file 1001, the issue number: only the account listing
    // reads it; a reconnection reads records 2 and 3 alone.
    const Bytes readIssueNumber{0x00, 0xB2, 0x01, 0x04, 0x00};
    for (const pcscdouble::Exchange& exchange : exchangesOfRun()) {
        if (exchange.command == readIssueNumber) return true;
    }
    return false;
}

std::string TransactionTest::lastMessageOnCard() const {
    // This covers the card's whole life, not just the last run, and misses TAC commands that a
    // TacAnswer answered.
    if (card_->tacMessages().empty()) return {};
    const Bytes& message = card_->tacMessages().back();
    return std::string(message.begin(), message.end());
}

void TransactionTest::personConfirms() {
    // Scripts are queued, so call this before the run() that opens the window, once for each
    // confirmation.
    ui::headless::person().addConfirmScript({ui::headless::ConfirmAction::ClickConfirm});
}

void TransactionTest::personPullsAndReinserts() {
    using ui::headless::CardMove;
    ui::headless::person().addCountdownScript({{3, CardMove::Pull, {}}, {6, CardMove::Insert, {}}});
}

}  // namespace webatm::testing
