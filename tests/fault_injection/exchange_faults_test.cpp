// Every card operation with a PC/SC failure at each of its card exchanges in
// turn, with an answer of no or one byte (no status word) at each of them,
// and with the card pulled out just before each of them. Each run
// starts from the same connected card and page inputs as a fault-free run
// of the same operation; afterwards every field holds either its value from
// before the run or the value the fault-free run gave it: what was read
// before the fault is kept, and nothing is written that the operation does
// not write.
#include <gtest/gtest.h>

#include <reader.h>
#include <winscard.h>

#include <functional>
#include <set>
#include <string>
#include <vector>

#include "card/card_state.h"
#include "card/result_codes.h"
#include "tests/fault_injection/card_snapshot.h"
#include "tests/fault_injection/operation_table.h"
#include "tests/pcsc_double/pcsc_double.h"
#include "tests/transactions/transaction_fixture.h"

namespace webatm::testing {
namespace {

constexpr long kInjected = static_cast<long>(SCARD_E_COMM_DATA_LOST);
// As a method gives it back: a signed 32-bit number.
constexpr int64_t asResult(long status) { return static_cast<int32_t>(status); }

enum class Fault { TransmitFails, AnswerWithoutStatusWord, CardPulled };

struct Outcome {
    int64_t result = 0;
    CardSnapshot after;
    std::vector<pcscdouble::Exchange> exchanges;
};

struct Expected {
    int64_t result;
    int32_t sw12 = -1;  // the plug-in error number in uiSW12, -1 when any
};

constexpr std::uint8_t kVerify = 0x20;
constexpr std::uint8_t kTac = 0xE2;

bool isTransaction(std::string_view name) { return name.starts_with("FiscCard"); }
bool hasPullCheck(std::string_view name) { return name == "FiscCardTransfer" || name == "FiscCardExpense"; }

std::uint8_t instruction(const pcscdouble::Exchange& exchange) {
    return exchange.command.size() > 1 ? exchange.command[1] : 0;
}

bool isApplicationSelect(const pcscdouble::Exchange& exchange) {
    return exchange.command.size() > 2 && exchange.command[1] == 0xA4 && exchange.command[2] == 0x04;
}

// What a failure of exchange k (1-based) of the fault-free run gives back,
// and which values other than those before and after a fault-free run the
// rules allow. The rules:
//   - the identity records that a connection reads after its SELECT may be
//     unreadable ("N/A"): the connection still succeeds;
//   - GenRandomNumber gives 1 and "Error" when its exchange fails;
//   - a transaction passes on a failure of its PIN verification and of its
//     TAC exchange; in the pull-and-reinsert check a failed reconnection or
//     re-identification is 2010 (the PIN emptied by the reconnection) and a
//     failed PIN verification 2011, while identity records that the
//     reconnection could not read are not compared; a card that took the
//     reconnection's SELECT but whose answer was lost is read over the
//     connection that stays open, and passes the check; a failed account
//     listing is not examined: the transaction goes on with the account it
//     has, and refuses an empty one with 1005.
struct Rule {
    Expected expected;
    CardSnapshot alsoAllowed;
};

const CardSnapshot kIdentityUnreadable = {{"(basicData1_1)", "N/A"}, {"(basicData1_2)", "N/A"}};

// A failed exchange is one exchange; a pulled card stays out, so every
// later exchange of the run fails too.
Rule ruleFor(Fault fault, std::string_view name, const std::vector<pcscdouble::Exchange>& faultFree, std::size_t k,
             const CardSnapshot& start, const Outcome& faulty, const Outcome& faultFreeOutcome,
             int64_t failure) {
    if (name == "ConnectCard" || name == "ReConnectCard") {
        return k == 1 ? Rule{{failure}, {}} : Rule{{0}, kIdentityUnreadable};
    }
    if (name == "GenRandomNumber") return {{1}, {{"randomNumber", "Error"}}};
    if (!isTransaction(name)) return {{failure}, {}};

    const std::size_t failed = k - 1;
    if (failed == 0 || instruction(faultFree[failed]) == kTac) return {{failure}, {}};  // PIN verification, TAC
    std::size_t secondVerify = 0;
    std::size_t reselect = 0;
    for (std::size_t i = 1; hasPullCheck(name) && i < faultFree.size(); ++i) {
        if (isApplicationSelect(faultFree[i]) && reselect == 0) reselect = i;
        if (instruction(faultFree[i]) == kVerify) {
            secondVerify = i;
            break;
        }
    }
    const bool faultStays = fault == Fault::CardPulled;
    if (failed <= secondVerify) {
        if (failed == secondVerify) return {{kResultPluginError, kPullPlugPinRefused}, {}};
        if (fault == Fault::AnswerWithoutStatusWord && failed == reselect) return {{0}, {}};
        if (!faultStays && failed > reselect && failed <= reselect + 4) return {{0}, kIdentityUnreadable};
        CardSnapshot allowed = kIdentityUnreadable;
        allowed["Pin"] = "";
        return {{kResultPluginError, kPullPlugWrongCard}, allowed};
    }
    // The account listing: Account is copied from account0, read or not.
    const CardSnapshot copied = {{"Account", start.at("account0")}};
    if (faulty.after.at("Account") == faultFreeOutcome.after.at("Account")) {
        return {{faultStays ? failure : 0}, copied};  // a pulled card fails the TAC exchange too
    }
    return {{kResultPluginError, kErrAccount}, copied};
}

class ExchangeFaults : public TransactionTest, public ::testing::WithParamInterface<NamedOperation> {
protected:
    // A fresh start, then the operation with the fault (if any) at its k-th
    // exchange.
    Outcome runWith(std::function<void()> injectFault) {
        TearDown();
        SetUp();
        markOutputFields();
        put("baBuf", "123456FFFFFFFFFF");  // the page's own VERIFY
        putInteger("bPq", 16);
        putInteger("dwAttrId", static_cast<int32_t>(SCARD_ATTR_ATR_STRING));
        personConfirms();
        personPullsAndReinserts();
        if (GetParam().run == card_ConnectCard) {
            int64_t ignored = 0;
            card_DisConnectCard(&ignored);  // the fixture's connection is exclusive
        }
        start_ = takeCardSnapshot();
        injectFault();
        Outcome outcome;
        outcome.result = run(GetParam().run);
        outcome.after = takeCardSnapshot();
        outcome.exchanges = exchangesOfRun();
        return outcome;
    }

    // keep: the bytes of the card's answer an AnswerWithoutStatusWord fault
    // delivers.
    void injectAtEachExchange(Fault fault, int64_t failure, std::size_t keep = 0) {
        const Outcome faultFree = runWith([] {});
        ASSERT_GE(faultFree.result, 0) << "the fault-free run fails: ";
        for (std::size_t k = 1; k <= faultFree.exchanges.size(); ++k) {
            SCOPED_TRACE(::testing::Message() << GetParam().name << ", fault at exchange " << k << " of "
                                              << faultFree.exchanges.size());
            const Outcome faulty = runWith([fault, k, keep] {
                if (fault == Fault::TransmitFails) {
                    pcscdouble::failCall("SCardTransmit", static_cast<int>(k), kInjected);
                } else if (fault == Fault::AnswerWithoutStatusWord) {
                    pcscdouble::shortenAnswer(static_cast<int>(k), keep);
                } else {
                    const int target = static_cast<int>(pcscdouble::exchanges().size() + k);
                    pcscdouble::setBeforeTransmit([target](int number) {
                        if (number == target) pcscdouble::removeCard(kReader);
                    });
                }
            });
            ++faultsInjected_;
            const Rule rule = ruleFor(fault, GetParam().name, faultFree.exchanges, k,
                                      start_, faulty, faultFree, failure);
            EXPECT_EQ(faulty.result, rule.expected.result);
            if (rule.expected.sw12 >= 0) {
                EXPECT_EQ(faulty.after.at("uiSW12"), std::to_string(rule.expected.sw12));
            } else if (fault == Fault::AnswerWithoutStatusWord && rule.expected.result == failure) {
                EXPECT_EQ(faulty.after.at("uiSW12"), statusWordBefore(faultFree.exchanges, k))
                    << "the short answer leaves the status word of the exchange before it";
            }
            expectOnlyFaultFreeValues(faulty.after, start_, faultFree.after, rule.alsoAllowed);
        }
    }

    // uiSW12 as exchange k (1-based) of the run found it.
    std::string statusWordBefore(const std::vector<pcscdouble::Exchange>& exchanges, std::size_t k) const {
        if (k == 1) return start_.at("uiSW12");
        const pcscdouble::Bytes& answer = exchanges[k - 2].response;
        if (answer.size() < 2) return start_.at("uiSW12");
        return std::to_string(answer[answer.size() - 2] * 256 + answer.back());
    }

    CardSnapshot start_;
    static inline int faultsInjected_ = 0;

public:
    static void TearDownTestSuite() {
        // One line for the robustness report.
        std::printf("ROBUSTNESS exchange-faults injected=%d\n", faultsInjected_);
    }
};

TEST_P(ExchangeFaults, FailedExchangeIsTheResult) {
    injectAtEachExchange(Fault::TransmitFails, asResult(kInjected));
}

// A reader may report success with fewer than two bytes (a link lost in the
// middle of the answer): no status word, so no exchange took place.
TEST_P(ExchangeFaults, AnswerWithoutStatusWordIsAFailedExchange) {
    for (std::size_t keep : {0u, 1u}) {
        SCOPED_TRACE(::testing::Message() << keep << " answer bytes");
        injectAtEachExchange(Fault::AnswerWithoutStatusWord, asResult(SCARD_E_NOT_TRANSACTED), keep);
    }
}

TEST_P(ExchangeFaults, CardPulledBeforeAnExchangeIsTheResult) {
    injectAtEachExchange(Fault::CardPulled, asResult(SCARD_W_REMOVED_CARD));
}

INSTANTIATE_TEST_SUITE_P(EveryOperation, ExchangeFaults, ::testing::ValuesIn(operationsWithExchanges()),
                         [](const ::testing::TestParamInfo<NamedOperation>& info) { return info.param.name; });

}  // namespace
}  // namespace webatm::testing
