// Every card operation through pcsc-lite and the real pcscd, with the
// emulated card pulled at each of its exchanges in turn (webatm-cardsim's
// `pull-after`): the exchange the card leaves at fails as pcscd reports it
// (SCARD_E_NOT_TRANSACTED: the driver's read of the answer fails), nothing
// crashes, and every field holds either its value from before the run or
// the value a fault-free run gave it, so what was read before the pull
// keeps its new value. Each run starts from a fresh card; the fault-free
// run counts the exchanges (the card's `headers`).
//
// The transactions take longer (the pull-and-reinsert check waits for pcscd
// in real time), so for them a representative set of exchanges is pulled:
// the first and last few, the middle one, and around the reconnection and
// the second PIN verification of the check. The other operations are
// pulled at every exchange.
#include <gtest/gtest.h>

#include <reader.h>
#include <winscard.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "card/card_state.h"
#include "card/operations.h"
#include "card/properties.h"
#include "card/result_codes.h"
#include "cardsim/control_client.h"
#include "tests/e2e/harness/virtual_reader.h"
#include "tests/fault_injection/card_snapshot.h"
#include "tests/fault_injection/operation_table.h"
#include "tests/transactions/valid_inputs.h"
#include "ui/headless/person.h"
#include "ui/toolkit.h"

namespace webatm::testing {
namespace {

using Header = cardsim::Bytes;  // CLA INS P1 P2

// What pcsc-lite gives for the exchange the card was pulled at, as a method
// gives it back. An exchange after it fails the same way until pcscd's poll
// of the reader (about every half second) has seen the empty reader, and
// with SCARD_W_REMOVED_CARD after that.
constexpr int64_t kPulledAt = static_cast<int32_t>(SCARD_E_NOT_TRANSACTED);
constexpr int64_t kPulledBefore = static_cast<int32_t>(SCARD_W_REMOVED_CARD);

constexpr std::uint8_t kVerify = 0x20;
constexpr std::uint8_t kTac = 0xE2;

bool isTransaction(std::string_view name) { return name.starts_with("FiscCard"); }
bool hasPullCheck(std::string_view name) { return name == "FiscCardTransfer" || name == "FiscCardExpense"; }
std::uint8_t instruction(const Header& header) { return header.size() > 1 ? header[1] : 0; }
bool isApplicationSelect(const Header& header) {
    return header.size() > 2 && header[1] == 0xA4 && header[2] == 0x04;
}

struct Outcome {
    int64_t result = 0;
    int32_t sw12 = 0;
    CardSnapshot after;
    std::vector<Header> headers;  // the exchanges of the run
};

// The card state as the checks compare it. pcsc-lite counts the reader's
// events in the upper 16 bits of its state, and every fresh card adds to
// the count: ulState is compared by its state bits.
CardSnapshot comparableSnapshot() {
    CardSnapshot snapshot = takeCardSnapshot();
    snapshot["ulState"] = std::to_string(static_cast<std::uint32_t>(g_card.ulState) & 0xFFFFu);
    return snapshot;
}

// The results a pull at exchange k (1-based) may give, the plug-in error
// number in uiSW12 when one is due (-1: any), and values other than those
// before and after a fault-free run that the operation's rules allow:
//   - the identity records a connection reads after its SELECT may be
//     unreadable ("N/A"): the connection still succeeds;
//   - GenRandomNumber gives 1 and "Error";
//   - a transaction fails with the pull at its PIN verification and its TAC
//     exchange; in the pull-and-reinsert check a failed reconnection or
//     re-identification is 2010 (the PIN emptied by the reconnection) and a
//     failed second PIN verification 2011; a failed account listing is not
//     examined: the transaction goes on with the account it has, and then
//     its TAC exchange fails (the card is out), or it refuses an empty
//     account with 1005.
struct Rule {
    std::set<int64_t> results;
    int32_t sw12 = -1;
    CardSnapshot alsoAllowed;
};

const CardSnapshot kIdentityUnreadable = {{"(basicData1_1)", "N/A"}, {"(basicData1_2)", "N/A"}};

Rule ruleFor(std::string_view name, const std::vector<Header>& faultFree, std::size_t k, const CardSnapshot& start,
             const Outcome& faulty, const Outcome& faultFreeOutcome) {
    if (name == "ConnectCard" || name == "ReConnectCard") {
        return k == 1 ? Rule{{kPulledAt}} : Rule{{0}, -1, kIdentityUnreadable};
    }
    if (name == "GenRandomNumber") return {{kResultNoCardOrExchangeFailed}, -1, {{"randomNumber", "Error"}}};
    if (!isTransaction(name)) return {{kPulledAt}};

    const std::size_t failed = k - 1;
    if (failed == 0 || instruction(faultFree[failed]) == kTac) return {{kPulledAt}};
    std::size_t secondVerify = 0;
    for (std::size_t i = 1; hasPullCheck(name) && i < faultFree.size(); ++i) {
        if (instruction(faultFree[i]) == kVerify) {
            secondVerify = i;
            break;
        }
    }
    if (failed <= secondVerify) {
        if (failed == secondVerify) return {{kResultPluginError}, kPullPlugPinRefused};
        CardSnapshot allowed = kIdentityUnreadable;
        allowed["Pin"] = "";
        return {{kResultPluginError}, kPullPlugWrongCard, allowed};
    }
    const CardSnapshot copied = {{"Account", start.at("account0")}};
    if (faulty.after.at("Account") == faultFreeOutcome.after.at("Account")) {
        return {{kPulledAt, kPulledBefore}, -1, copied};  // the TAC exchange with the card out
    }
    return {{kResultPluginError}, kErrAccount, copied};
}

// The exchanges to pull at, 1-based: every one but for the transactions,
// which get a representative set; with few, only the first two, the middle
// one and the last two.
std::vector<std::size_t> pullPositions(std::string_view name, const std::vector<Header>& headers, bool few) {
    const std::size_t n = headers.size();
    std::vector<std::size_t> positions;
    if (few) {
        for (std::size_t k : std::set<std::size_t>{1, 2, (n + 1) / 2, n - 1, n}) {
            if (k >= 1 && k <= n) positions.push_back(k);
        }
        return positions;
    }
    if (!isTransaction(name)) {
        for (std::size_t k = 1; k <= n; ++k) positions.push_back(k);
        return positions;
    }
    std::set<std::size_t> chosen = {1, 2, 3, (n + 1) / 2, n - 2, n - 1, n};
    for (std::size_t i = 1; hasPullCheck(name) && i < n; ++i) {
        if (isApplicationSelect(headers[i]) || instruction(headers[i]) == kVerify) {
            chosen.insert({i + 1, i + 2});
        }
    }
    for (std::size_t k : chosen) {
        if (k >= 1 && k <= n) positions.push_back(k);
    }
    return positions;
}

class PcscdPulls : public ::testing::TestWithParam<NamedOperation> {
protected:
    void SetUp() override { ASSERT_EQ(ui::selectBackend(ui::Backend::Headless), ui::Backend::Headless); }
    void TearDown() override { endSession(); }

    static int64_t run(void (*operation)(int64_t*)) {
        int64_t result = 0;
        operation(&result);
        return result;
    }
    static void put(const char* property, const std::string& value) { findProperty(property)->putText(value); }
    static void putInteger(const char* property, int32_t value) { findProperty(property)->putInteger(value); }

    // As a page ends its session: pcscd keeps the exclusive claim of a
    // handle of a pulled card until it is let go.
    static void endSession() {
        int64_t ignored = 0;
        findProperty("iDisConnectType")->putInteger(0);
        card_DisConnectCard(&ignored);
        card_DisConnectReader(&ignored);
        ui::headless::person().reset();
        resetCardState();
    }

    // A fresh card, connected, with the inputs of a well-formed run; then
    // the operation, the card pulled at its pullAt-th exchange (0: never):
    // cut off in its answer, or, when the link drops, after the given
    // number of answer bytes.
    Outcome runPulledAt(unsigned pullAt, std::optional<unsigned> linkDropsAfterBytes = std::nullopt) {
        endSession();
        std::string error;
        EXPECT_TRUE(e2e::putFreshCard(e2e::cardReader(), e2e::profilePath("default.card"), &error)) << error;
        auto& person = ui::headless::person();
        person.setCardHand(std::make_shared<ui::headless::SocketCardHand>(e2e::cardReader().controlSocket, 0.5));
        person.addConfirmScript({ui::headless::ConfirmAction::ClickConfirm});
        person.addCountdownScript({{3, ui::headless::CardMove::Pull, {}}, {6, ui::headless::CardMove::Insert, {}}});

        EXPECT_EQ(run(card_ConnectReader), 0);
        card_put_baReaderName(e2e::cardReader().name);
        if (GetParam().run != card_ConnectCard) EXPECT_EQ(run(card_ConnectCard), 0);
        markOutputFields();
        put("Pin", "123456");
        putInteger("curAccntIndex", 1);
        for (const auto& [name, value] : kValidTransactionInputs) put(name, value);
        put("baBuf", "123456FFFFFFFFFF");  // the page's own VERIFY
        putInteger("bPq", 16);
        start_ = comparableSnapshot();

        const std::size_t before = headers().size();
        if (pullAt > 0) {
            EXPECT_TRUE(linkDropsAfterBytes ? control_.dropAfter(pullAt, *linkDropsAfterBytes)
                                            : control_.pullAfter(pullAt))
                << control_.lastError();
        }
        Outcome outcome;
        outcome.result = run(GetParam().run);
        outcome.sw12 = g_card.uiSW12;
        outcome.after = comparableSnapshot();
        const std::vector<Header> all = headers();
        outcome.headers.assign(all.begin() + static_cast<std::ptrdiff_t>(std::min(before, all.size())), all.end());
        control_.pullAfter(0);
        return outcome;
    }

    std::vector<Header> headers() const {
        std::optional<std::vector<Header>> received = control_.commandHeaders();
        EXPECT_TRUE(received) << control_.lastError();
        return received.value_or(std::vector<Header>{});
    }

    cardsim::ControlClient control_{e2e::cardReader().controlSocket};
    CardSnapshot start_;
    static inline int pulls_ = 0;

public:
    static void TearDownTestSuite() {
        // One line for the robustness report.
        std::printf("ROBUSTNESS pcscd-pulls injected=%d\n", pulls_);
    }

protected:
    // Pulls the card at each chosen exchange in turn and checks the outcome;
    // with linkDrops, at a few of them, alternately after none and one byte
    // of the answer (the PC/SC double's faulty reader takes every exchange
    // with both).
    void pullAtEachExchange(bool linkDrops) {
        const std::string name = GetParam().name;
        const Outcome faultFree = runPulledAt(0);
        ASSERT_GE(faultFree.result, 0) << "the fault-free run fails";
        ASSERT_FALSE(faultFree.headers.empty()) << "the operation talks to the card";
        for (std::size_t k : pullPositions(name, faultFree.headers, /*few=*/linkDrops)) {
            const std::optional<unsigned> kept = linkDrops ? std::optional<unsigned>(k % 2) : std::nullopt;
            SCOPED_TRACE(::testing::Message() << name << ", pulled at exchange " << k << " of "
                                              << faultFree.headers.size()
                                              << (kept ? ", the link dropping after answer bytes: " : "")
                                              << (kept ? std::to_string(*kept) : ""));
            const Outcome faulty = runPulledAt(static_cast<unsigned>(k), kept);
            ++pulls_;
            ASSERT_GE(faulty.headers.size(), k) << "the card did not receive the exchange it was to leave at";
            EXPECT_EQ(faulty.headers[k - 1], faultFree.headers[k - 1]) << "the same exchange as the fault-free run";
            EXPECT_EQ(control_.present(), false) << "pulled out";
            const Rule rule = ruleFor(name, faultFree.headers, k, start_, faulty, faultFree);
            EXPECT_TRUE(rule.results.contains(faulty.result)) << "result " << faulty.result;
            if (rule.sw12 >= 0) EXPECT_EQ(faulty.sw12, rule.sw12);
            expectOnlyFaultFreeValues(faulty.after, start_, faultFree.after, rule.alsoAllowed);
        }
    }
};

TEST_P(PcscdPulls, CardPulledAtAnExchangeIsThePcscError) { pullAtEachExchange(/*linkDrops=*/false); }

// The virtual reader reports a link that drops in order in the middle of an
// answer as a successful exchange of no or one byte: no status word, so it
// must fail like the cut-off answer.
TEST_P(PcscdPulls, LinkDroppedAtAnExchangeIsAFailedExchange) { pullAtEachExchange(/*linkDrops=*/true); }

INSTANTIATE_TEST_SUITE_P(EveryOperation, PcscdPulls, ::testing::ValuesIn(operationsWithExchanges()),
                         [](const ::testing::TestParamInfo<NamedOperation>& info) { return info.param.name; });

}  // namespace

// The operation's name in test output.
void PrintTo(const NamedOperation& operation, std::ostream* out) { *out << operation.name; }

}  // namespace webatm::testing
