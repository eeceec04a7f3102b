// The PIN on the reader's keypad, against the PC/SC double with the
// emulated pad of pinpad_reader/ in its reader and the emulated card behind
// it: the feature list read once per connection, the structures the reader
// gets, and each way an entry on the pad ends.
#include <winscard.h>
#include <reader.h>

#include <deque>

#include "card/pin_pad.h"
#include "card/pin_pad_features.h"
#include "pinpad_reader/pin_entry.h"
#include "tests/card_access/card_access_fixture.h"

namespace webatm::test {
namespace {

using pinpad::Entry;
using pinpad::EntryEnd;

constexpr uint16_t kCardOk = 0x9000;

// The PIN block the card expects: the digits, then F to 16 half-bytes.
std::string block(const std::string& digits) { return digits + std::string(16 - digits.size(), 'F'); }

void expectAnswered(const SecurePinOutcome& outcome, uint16_t sw) {
    EXPECT_EQ(outcome.end, SecurePinEnd::CardAnswered);
    EXPECT_EQ(outcome.statusWord, sw);
}

// The reader with a pad: the person's entries are scripted, the commands
// the pad sends are kept.
class PinPad : public CardAccess {
protected:
    std::shared_ptr<cardsim::Card> card_;
    std::deque<Entry> entries_;
    std::vector<Bytes> structures_;    // what SCardControl carried to the pad
    std::vector<std::string> padSent_;  // the commands the pad sent the card
    int featureRequests_ = 0;

    void SetUp() override {
        CardAccess::SetUp();
        card_ = insertProfile("default.card");
        pcscdouble::setReaderControl(kReader, [this](uint32_t code, std::span<const uint8_t> in, Bytes& out) {
            return answer(code, in, out);
        });
        connect();
    }

    pcscdouble::Status answer(uint32_t code, std::span<const uint8_t> in, Bytes& out) {
        const pinpad::AwaitEntry await = [this](pinpad::Prompt, std::chrono::seconds) {
            Entry next = entries_.empty() ? Entry{} : entries_.front();
            if (!entries_.empty()) entries_.pop_front();
            return next;
        };
        const pinpad::Transmit transmit = [this](const Bytes& command) -> std::optional<Bytes> {
            padSent_.push_back(hexText(command));
            return card_->transmit(command);
        };
        std::optional<Bytes> answered;
        std::string error;
        if (code == CM_IOCTL_GET_FEATURE_REQUEST) {
            ++featureRequests_;
            answered = pinpad::featureList();
        } else if (code == pinpad::verifyControlCode() || code == pinpad::modifyControlCode()) {
            structures_.emplace_back(in.begin(), in.end());
            answered = code == pinpad::verifyControlCode() ? pinpad::verifyPin(in, await, transmit, &error)
                                                           : pinpad::modifyPin(in, await, transmit, &error);
            EXPECT_TRUE(answered.has_value()) << error;
        } else {
            return SCARD_E_UNSUPPORTED_FEATURE;
        }
        if (!answered) return SCARD_E_NOT_TRANSACTED;
        out = *answered;
        return SCARD_S_SUCCESS;
    }

    void type(std::string digits, EntryEnd end = EntryEnd::Ok) { entries_.push_back({std::move(digits), end}); }
};

TEST_F(PinPad, FeatureListIsReadOncePerConnection) {
    EXPECT_TRUE(readerHasPinPad());
    EXPECT_TRUE(readerChangesPinOnPad());
    type("123456");
    verifyPinOnPad(0x10);
    EXPECT_EQ(featureRequests_, 1);

    ASSERT_EQ(run(card_DisConnectCard), 0);
    ASSERT_EQ(run(card_ConnectCard), 0);
    EXPECT_TRUE(readerHasPinPad());
    EXPECT_EQ(featureRequests_, 2) << "a new connection asks the reader again";
}

TEST_F(PinPad, ReaderWithoutPadOffersNothingAndSendsNothing) {
    pcscdouble::setReaderControl(kReader, nullptr);
    ASSERT_EQ(run(card_DisConnectCard), 0);
    ASSERT_EQ(run(card_ConnectCard), 0);
    EXPECT_FALSE(readerHasPinPad());
    EXPECT_FALSE(readerChangesPinOnPad());
    const SecurePinOutcome outcome = verifyPinOnPad(0x10);
    EXPECT_EQ(outcome.end, SecurePinEnd::ExchangeFailed);
    EXPECT_EQ(outcome.pcscStatus, static_cast<int32_t>(SCARD_E_UNSUPPORTED_FEATURE));
    EXPECT_EQ(pcscdouble::callsOf("SCardControl").size(), 1u) << "the one feature request";
}

TEST_F(PinPad, FeatureListEntries) {
    struct Case {
        const char* list;
        DWORD verify;
        DWORD modify;
    };
    const Case cases[] = {
        {"06 04 42330006  07 04 42330007", 0x42330006, 0x42330007},
        {"0A 04 42330A0A  06 04 12345678", 0x12345678, 0},          // other features passed over
        {"06 02 4233  07 04 42330007", 0, 0x42330007},              // another length is no code
        {"06 04 00000000", 0, 0},                                   // a zero code is none
        {"06 04 42330006  07 04 4233", 0x42330006, 0},              // a list cut short
        {"07", 0, 0},
        {"", 0, 0},
    };
    for (const Case& c : cases) {
        const PinPadFeatures features = parseFeatureList(hexBytes(c.list));
        EXPECT_EQ(features.verify, c.verify) << c.list;
        EXPECT_EQ(features.modify, c.modify) << c.list;
    }
}

// Each structure as PC/SC part 10 lays it out, multi-byte fields in the
// host's order: the card's command with an all-F template for the PIN
// block, which the reader fills with BCD digits from the left.
TEST_F(PinPad, StructuresCarryTheCardsCommandsAndPinBlock) {
    type("123456");
    expectAnswered(verifyPinOnPad(0x81), 0x6A88);  // the emulated card knows reference 10 only
    type("123456");
    type("654321");
    type("654321");
    expectAnswered(changePinOnPad(), kCardOk);
    ASSERT_EQ(structures_.size(), 3u);
    EXPECT_EQ(hexText(structures_[0]),
              "1E0F" "81" "08" "00" "0C06" "02" "01" "0404" "00" "000000" "0D000000"
              "0020008108" "FFFFFFFFFFFFFFFF");
    EXPECT_EQ(hexText(structures_[2]),
              "1E0F" "81" "08" "00" "00" "00" "0C06" "01" "02" "02" "0404" "01" "02" "02" "000000" "0D000000"
              "00D2010408" "FFFFFFFFFFFFFFFF");
}

TEST_F(PinPad, VerifyEndsAsThePadOrTheCardSays) {
    struct Case {
        const char* digits;
        EntryEnd end;
        SecurePinEnd outcome;
        uint16_t sw;  // for the card's answer
    };
    const Case cases[] = {
        {"999999", EntryEnd::Ok, SecurePinEnd::CardAnswered, 0x63C2},
        {"123456", EntryEnd::Ok, SecurePinEnd::CardAnswered, kCardOk},
        {"999999", EntryEnd::Ok, SecurePinEnd::CardAnswered, 0x63C2},  // the right PIN reset the counter
        {"123", EntryEnd::Cancel, SecurePinEnd::Cancelled, 0},
        {"", EntryEnd::Timeout, SecurePinEnd::TimedOut, 0},
        {"12345", EntryEnd::Ok, SecurePinEnd::PadFailed, 0},  // shorter than the card takes
        {"1234567890123", EntryEnd::Ok, SecurePinEnd::PadFailed, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.digits);
        padSent_.clear();
        type(c.digits, c.end);
        const SecurePinOutcome outcome = verifyPinOnPad(0x10);
        EXPECT_EQ(outcome.end, c.outcome);
        EXPECT_EQ(outcome.statusWord, c.sw);
        const bool reachedCard = c.outcome == SecurePinEnd::CardAnswered;
        ASSERT_EQ(padSent_.size(), reachedCard ? 1u : 0u);
        if (reachedCard) {
            EXPECT_EQ(padSent_[0], "0020001008" + block(c.digits));
        }
    }
}

TEST_F(PinPad, ChangeTakesTheCurrentPinThenTheNewOneTwice) {
    type("123456");
    type("24681357");
    type("24681357");
    expectAnswered(changePinOnPad(), kCardOk);
    EXPECT_EQ(padSent_, (std::vector<std::string>{"0020001008" + block("123456"), "00D2010408" + block("24681357")}));
    EXPECT_EQ(sent(), (std::vector<std::string>{"00A402000200C2"}));
    EXPECT_EQ(hexText(card_->profile().pinBlock), "24681357FFFFFFFF");

    type("24681357");
    expectAnswered(verifyPinOnPad(0x10), kCardOk);
}

TEST_F(PinPad, ChangeStopsWhereAnEntryFails) {
    struct Case {
        std::vector<Entry> entries;
        SecurePinEnd outcome;
        uint16_t sw;
    };
    const Case cases[] = {
        {{{"999999", EntryEnd::Ok}}, SecurePinEnd::CardAnswered, 0x63C2},  // the current PIN refused
        {{{"123456", EntryEnd::Ok}, {"", EntryEnd::Cancel}}, SecurePinEnd::Cancelled, 0},
        {{{"123456", EntryEnd::Ok}, {"654321", EntryEnd::Ok}, {"654329", EntryEnd::Ok}}, SecurePinEnd::NewPinsDiffer, 0},
        {{{"123456", EntryEnd::Ok}, {"654321", EntryEnd::Ok}, {"", EntryEnd::Timeout}}, SecurePinEnd::TimedOut, 0},
    };
    for (const Case& c : cases) {
        padSent_.clear();
        entries_.assign(c.entries.begin(), c.entries.end());
        const SecurePinOutcome outcome = changePinOnPad();
        EXPECT_EQ(outcome.end, c.outcome);
        EXPECT_EQ(outcome.statusWord, c.sw);
        EXPECT_EQ(padSent_.size(), 1u) << "the current PIN's VERIFY only";
        EXPECT_EQ(hexText(card_->profile().pinBlock), block("123456"));
    }
}

TEST_F(PinPad, ReaderFailuresAreTheResult) {
    readerHasPinPad();
    pcscdouble::failCall("SCardControl", 1, SCARD_W_REMOVED_CARD);
    EXPECT_EQ(verifyPinOnPad(0x10).pcscStatus, static_cast<int32_t>(SCARD_W_REMOVED_CARD));

    // An answer without its status word is no answer.
    pcscdouble::setReaderControl(kReader, [](uint32_t code, std::span<const uint8_t>, Bytes& out) {
        out = code == CM_IOCTL_GET_FEATURE_REQUEST ? pinpad::featureList() : Bytes{0x90};
        return pcscdouble::Status{SCARD_S_SUCCESS};
    });
    EXPECT_EQ(verifyPinOnPad(0x10).end, SecurePinEnd::PadFailed);
}

TEST_F(PinPad, FeatureRequestThatFailsIsAskedAgain) {
    ASSERT_EQ(run(card_DisConnectCard), 0);
    ASSERT_EQ(run(card_ConnectCard), 0);
    pcscdouble::failCall("SCardControl", 1, SCARD_E_NO_SERVICE);
    EXPECT_FALSE(readerHasPinPad());
    EXPECT_TRUE(readerHasPinPad());
}

}  // namespace
}  // namespace webatm::test
