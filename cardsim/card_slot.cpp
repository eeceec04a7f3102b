/*
 * Plays the card's side of the connection to the virtual reader's driver. serviceLink() takes the
 * received messages and passes them in order to answer(), which separates one-byte controls from
 * command APDUs and sends back what card_ replies. A single countdown, pullAfter_, drives both
 * armed failures, and dropKeeps_ picks between them. Both end in pull(), which clears present_ and
 * so tells serviceLink() to stop.
 */
#include "cardsim/card_slot.h"

#include <algorithm>

namespace cardsim {

namespace {

// The command as it may be traced: PIN blocks are never written out.
std::string traceable(const Bytes& command) {
    // Byte 1 is INS: 20 for VERIFY, D2 for WRITE RECORD. The PIN block starts at index 5, after
    // Lc, so the trace keeps just the five bytes before it.
    const bool carriesPin = command.size() > 5 && (command[1] == 0x20 || command[1] == 0xD2);
    if (!carriesPin) return toHex(command);
    return toHex(Bytes(command.begin(), command.begin() + 5)) + " <PIN block>";
}

}  // namespace

CardSlot::CardSlot(std::uint16_t port, Profile profile, bool present, Log events, Log trace)
    : port_(port), card_(std::make_unique<Card>(std::move(profile))), present_(present),
      log_(std::move(events)), trace_(std::move(trace)) {
    if (present_) tryConnect();
}

void CardSlot::pull() {
    link_.close();
    card_->reset();
    if (present_) log_("card pulled out");
    present_ = false;
}

void CardSlot::insert() {
    if (present_) return;
    present_ = true;
    log_("card inserted");
    tryConnect();
}

void CardSlot::insert(Profile profile) {
    card_ = std::make_unique<Card>(std::move(profile));
    pullAfter(0);
    commandHeaders_.clear();
    insert();
}

bool CardSlot::serviceLink() {
    std::vector<Bytes> messages;
    const bool open = link_.receive(messages);
    for (const Bytes& message : messages) {
        answer(message);
        if (!present_) return true;  // pulled at this exchange: the rest goes unanswered
    }
    if (open && link_.connected()) return true;
    card_->reset();  // the driver is gone: so is the card's power
    if (present_) log_("the reader closed the connection");
    return false;
}

void CardSlot::keepConnected(std::chrono::milliseconds retryInterval) {
    if (!present_ || link_.connected()) return;
    if (std::chrono::steady_clock::now() - lastAttempt_ < retryInterval) return;
    tryConnect();
}

void CardSlot::tryConnect() {
    // Stamped before the outcome is known, so that failed attempts are spaced by retryInterval
    // too.
    lastAttempt_ = std::chrono::steady_clock::now();
    if (link_.connect(port_)) log_("connected to the reader on port " + std::to_string(port_));
}

void CardSlot::answer(const Bytes& message) {
    if (message.size() == 1) {
        switch (message[0]) {
            case kVpcdPowerOff:
            case kVpcdPowerOn:
            case kVpcdReset: card_->reset(); return;
            case kVpcdGetAtr: link_.send(card_->atr()); return;
            default: log_("unknown control " + toHex(message)); return;
        }
    }
    commandHeaders_.emplace_back(message.begin(), message.begin() + std::min<std::size_t>(message.size(), 4));
    // With pullAfter_ at 2, the first command takes it to 1 and is answered; the second takes it
    // to 0 and fires. Testing for zero first keeps the unsigned count from wrapping.
    if (pullAfter_ > 0 && --pullAfter_ == 0) {
        if (dropKeeps_) return dropLink(message);
        trace_("> " + traceable(message) + " (pulled out instead of answering)");
        link_.abortMidAnswer();
        pull();
        return;
    }
    const Bytes response = card_->transmit(message);
    trace_("> " + traceable(message));
    trace_("< " + toHex(response));
    link_.send(response);
}

void CardSlot::dropLink(const Bytes& message) {
    // Unlike the pull in answer(), the card carries the command out here: an accepted TAC enters
    // tacMessages() although the driver gets only the kept bytes.
    const Bytes response = card_->transmit(message);
    const Bytes kept(response.begin(), response.begin() + std::min(*dropKeeps_, response.size()));
    trace_("> " + traceable(message));
    trace_("< " + toHex(kept) + " (the link dropped)");
    if (!kept.empty()) link_.send(kept);
    dropKeeps_.reset();
    pull();
}

}  // namespace cardsim
