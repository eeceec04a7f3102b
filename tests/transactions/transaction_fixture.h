// A page at work on one emulated card in one reader of the PC/SC test
// double, with the headless person at the keyboard. Each test starts from a
// freshly loaded plug-in: card state, double and person reset, the card
// connected, the page's inputs of a well-formed transaction set.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "cardsim/card.h"
#include "tests/pcsc_double/pcsc_double.h"
#include "ui/headless/person.h"

namespace webatm::testing {

inline constexpr const char* kReader = "Virtual Reader 00";
inline constexpr const char* kRightPin = "123456";  // PIN of the default card

using Bytes = std::vector<std::uint8_t>;
using Operation = void (*)(int64_t*);

// A response of the card to the TAC command in place of the emulated card's,
// given the command; nullopt lets the emulated card answer.
using TacAnswer = std::function<std::optional<Bytes>(std::span<const std::uint8_t> command)>;

cardsim::Profile loadCardProfile(const std::string& name);  // "default", "other", ...
Bytes textBytes(const std::string& text);

// The MAC as the bank's server computes it: AES-128-ECB under the MAC key
// over TAC and the page's data, filled with "0" to whole blocks, in hex.
std::string independentMac(const std::string& tac, const std::string& pageData);

// What OptionData1 holds after a transaction: that MAC, or the MAC's
// overflow marker when TAC and the page's data exceed what a MAC in
// OptionData1 can cover.
std::string expectedOptionData1(const std::string& tac, const std::string& pageData);

class TransactionTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Sets a property as the page does, through its setter.
    static void put(const char* property, const std::string& value);
    static void putInteger(const char* property, int32_t value);

    // Runs an operation and gives back its result.
    static int64_t run(Operation operation);

    // Exchanges from the start of the last run() on.
    std::vector<pcscdouble::Exchange> exchangesOfRun() const;
    // TAC commands of the last run (INS E2).
    std::vector<Bytes> tacCommandsOfRun() const;
    // Whether the last run read the card's accounts (FiscListAccounts).
    bool accountsReadInRun() const;

    // The message the emulated card received last, as text.
    std::string lastMessageOnCard() const;

    // The person scripts: a confirmation window and a countdown window.
    static void personConfirms();
    static void personPullsAndReinserts();

    // Puts the fixture's card back in the reader, connects it and sets the
    // right PIN again, as a page does after a failed presence check.
    void reinsertAndConnect();

    // Replaces the answer to the TAC command.
    void answerTacWith(TacAnswer answer) { tacAnswer_ = std::move(answer); }

    std::shared_ptr<cardsim::Card> card_;
    static std::size_t runStart_;

private:
    TacAnswer tacAnswer_;
};

}  // namespace webatm::testing
