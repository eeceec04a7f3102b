// The virtual reader's slot as the emulated card sees it: a card that is in
// it (connected to the driver) or out of it, and the answers it gives the
// driver while it is in.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "cardsim/card.h"
#include "cardsim/vpcd_link.h"

namespace cardsim {

class CardSlot {
public:
    using Log = std::function<void(const std::string&)>;

    // present: whether the card starts in the reader. events hears of
    // insertions, removals and connections, trace of every exchange.
    CardSlot(std::uint16_t port, Profile profile, bool present, Log events, Log trace);

    bool present() const { return present_; }
    const Card& card() const { return *card_; }
    int linkFd() const { return link_.fd(); }
    bool connected() const { return link_.connected(); }

    // Takes the card out: the driver sees the connection close.
    void pull();

    // Puts the same card back, with everything it holds; it connects now or,
    // when the driver does not listen yet, at a later keepConnected().
    void insert();

    // Puts another card in. The slot must be empty.
    void insert(Profile profile);

    // Arms a pull at an exchange: the card answers the next n - 1 command
    // APDUs and is pulled out when the n-th arrives, leaving it unanswered.
    // 0 cancels. The same card pulled and put back by hand keeps it armed;
    // another card cancels it.
    void pullAfter(unsigned n) {
        pullAfter_ = n;
        dropKeeps_.reset();
    }

    // Arms a link drop at an exchange: as pullAfter, except that when the
    // n-th command arrives the card hands the driver only the first
    // answerBytes bytes of its answer (0 or 1: no status word) as a whole
    // message before its connection closes in order. The virtual reader
    // then reports a successful exchange with that short answer.
    void dropAfter(unsigned n, std::size_t answerBytes) {
        pullAfter_ = n;
        dropKeeps_ = answerBytes;
    }

    // The header (CLA INS P1 P2) of every command APDU the card received,
    // oldest first; the same card keeps them when pulled and put back.
    const std::vector<Bytes>& commandHeaders() const { return commandHeaders_; }

    // Answers what the driver sent. False when the driver closed the
    // connection although the card is in (pcscd went away).
    bool serviceLink();

    // While the card is in but not connected, retries the connection at most
    // every retryInterval.
    void keepConnected(std::chrono::milliseconds retryInterval);

private:
    void tryConnect();
    void answer(const Bytes& message);
    void dropLink(const Bytes& message);

    std::uint16_t port_;
    std::unique_ptr<Card> card_;
    bool present_;
    Log log_;
    Log trace_;
    VpcdLink link_;
    std::chrono::steady_clock::time_point lastAttempt_{};
    unsigned pullAfter_ = 0;
    std::optional<std::size_t> dropKeeps_;  // set: a link drop, not a cut-off answer
    std::vector<Bytes> commandHeaders_;
};

}  // namespace cardsim
