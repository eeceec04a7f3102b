// The control side of the PC/SC test double: readers, cards, faults, hooks
// and the logs.
#include <cstdio>
#include <utility>

#include "tests/pcsc_double/double_state.h"

namespace pcscdouble {

namespace detail {

// Never destroyed: a plug-in unloaded at process exit (NP_Shutdown from a
// static browser's destructor) still lets its card go through the double.
State& state() {
    // A function-local static is built once even when several threads make the first call, so
    // reaching the mutex inside it needs no lock of its own.
    static State* const instance = new State;
    return *instance;
}

// Takes no lock itself: callers hold the mutex already, and locking it twice on one thread would
// deadlock. The result points into the vector, so it must not be kept past the lock, as adding or
// removing a reader can move or destroy the entry.
Reader* State::findReader(std::string_view name) {
    for (Reader& reader : readers) {
        if (reader.name == name) return &reader;
    }
    return nullptr;
}

}  // namespace detail

using detail::state;

const Bytes& defaultAtr() {
    // Direct convention, TD1 announcing T=1, four historical bytes, TCK.
    static const Bytes atr = {0x3B, 0x84, 0x80, 0x01, 0x80, 0x01, 0x57, 0x44, 0x42, 0x4C, 0x11, 0x00};
    return atr;
}

Card scriptedCard(std::vector<std::pair<Bytes, Bytes>> commandToResponse) {
    Card card;
    card.atr = defaultAtr();
    // The table moves into the closure and is searched from the front, so of two entries with the
    // same command the first one wins. The whole command must match, length included. Nothing is
    // used up: the same command gets the same answer each time.
    card.transmit = [table = std::move(commandToResponse)](std::span<const std::uint8_t> command) {
        for (const auto& [expected, response] : table) {
            if (Bytes(command.begin(), command.end()) == expected) return response;
        }
        return Bytes{0x6D, 0x00};
    };
    return card;
}

void reset() {
    auto& s = state();
    std::lock_guard lock(s.mutex);
    s.readers.clear();
    s.contexts.clear();
    s.connections.clear();
    s.faults.clear();
    s.shortAnswers.clear();
    s.beforeTransmit = nullptr;
    s.beforeCall = nullptr;
    s.waitLimitMs = 0;
    s.callCount = 0;
    s.transmitCount = 0;
    s.calls.clear();
    s.exchanges.clear();
    s.last = LastArguments{};
    // Wakes threads still blocked on the condition variable, so that they look at the emptied
    // state instead of sleeping on.
    s.notifyChange();
}

void addReader(const std::string& name) {
    auto& s = state();
    std::lock_guard lock(s.mutex);
    // A second add of the same name changes nothing: the reader keeps its card, event counter and
    // attributes, and no waiter is woken.
    if (s.findReader(name)) return;
    detail::Reader reader;
    reader.name = name;
    s.readers.push_back(std::move(reader));
    s.notifyChange();
}

void removeReader(const std::string& name) {
    auto& s = state();
    std::lock_guard lock(s.mutex);
    // The card, attributes, control function and event counter go with the entry; a reader added
    // again under this name starts from a counter of 0.
    std::erase_if(s.readers, [&](const detail::Reader& r) { return r.name == name; });
    s.notifyChange();
}

std::vector<std::string> readers() {
    auto& s = state();
    std::lock_guard lock(s.mutex);
    std::vector<std::string> names;
    for (const auto& reader : s.readers) names.push_back(reader.name);
    return names;
}

void insertCard(const std::string& reader, Card card) {
    auto& s = state();
    std::lock_guard lock(s.mutex);
    detail::Reader* r = s.findReader(reader);
    if (!r) {
        std::fprintf(stderr, "pcscdouble: insertCard into unknown reader \"%s\"\n", reader.c_str());
        return;
    }
    if (r->card) ++r->eventCounter;  // the card that was there leaves first
    // Runs with the mutex held, so a powerUp that calls back into this API would deadlock. For a
    // card from fromCardsim this is the emulated card's reset, done before the card becomes
    // visible in the reader.
    if (card.powerUp) card.powerUp();
    r->card = std::move(card);
    // A first insertion takes the counter from 0 to 1, and replacing that card takes it from 1 to
    // 3. The count moves even when the same card is put back.
    ++r->eventCounter;
    s.notifyChange();
}

void removeCard(const std::string& reader) {
    auto& s = state();
    std::lock_guard lock(s.mutex);
    detail::Reader* r = s.findReader(reader);
    // Pulling from an empty or unknown reader is no event: the counter stays and nobody is woken.
    if (!r || !r->card) return;
    r->card.reset();
    ++r->eventCounter;
    s.notifyChange();
}

bool hasCard(const std::string& reader) {
    auto& s = state();
    std::lock_guard lock(s.mutex);
    detail::Reader* r = s.findReader(reader);
    return r && r->card;
}

void setAttribute(const std::string& reader, std::uint32_t attrId, Bytes value) {
    auto& s = state();
    std::lock_guard lock(s.mutex);
    // An unknown reader is ignored without a message, so the reader has to be added first.
    if (detail::Reader* r = s.findReader(reader)) r->attributes[attrId] = std::move(value);
}

void setReaderControl(const std::string& reader, ReaderControl control) {
    auto& s = state();
    std::lock_guard lock(s.mutex);
    if (detail::Reader* r = s.findReader(reader)) r->control = std::move(control);
}

void failCall(std::string_view function, int k, Status status) {
    auto& s = state();
    std::lock_guard lock(s.mutex);
    // Stores k as a countdown, not as an absolute call number; a new fault is queued behind the
    // pending ones and replaces none.
    s.faults.push_back(detail::Fault{std::string(function), k, status});
}

void shortenAnswer(int k, std::size_t keep) {
    auto& s = state();
    std::lock_guard lock(s.mutex);
    // Turns the relative k into an absolute transmit number: with 3 transmits counted so far, k =
    // 2 is stored under 5. A second request for the same number overwrites the first.
    s.shortAnswers[s.transmitCount + k] = keep;
}

void setBeforeTransmit(std::function<void(int)> hook) {
    auto& s = state();
    std::lock_guard lock(s.mutex);
    s.beforeTransmit = std::move(hook);
}

void setBeforeCall(std::function<void(std::string_view, int)> hook) {
    auto& s = state();
    std::lock_guard lock(s.mutex);
    // The previous hook's captures are destroyed here with the mutex held, so their destructors
    // must not call this API.
    s.beforeCall = std::move(hook);
}

void setWaitLimitMs(unsigned long ms) {
    auto& s = state();
    std::lock_guard lock(s.mutex);
    s.waitLimitMs = ms;
}

std::vector<Call> calls() {
    auto& s = state();
    std::lock_guard lock(s.mutex);
    // Copied while the lock is held, so the caller can walk the result while other threads go on
    // logging.
    return s.calls;
}

std::vector<Exchange> exchanges() {
    auto& s = state();
    std::lock_guard lock(s.mutex);
    return s.exchanges;
}

std::vector<Call> callsOf(std::string_view function) {
    auto& s = state();
    std::lock_guard lock(s.mutex);
    std::vector<Call> matching;
    for (const Call& call : s.calls) {
        if (call.function == function) matching.push_back(call);
    }
    return matching;
}

LastArguments lastArguments() {
    auto& s = state();
    std::lock_guard lock(s.mutex);
    return s.last;
}

namespace {
std::string hexOf(const Bytes& bytes) {
    std::string text;
    // Two hex digits, a space and the NUL fill the four bytes exactly.
    char digits[4];
    for (std::uint8_t b : bytes) {
        std::snprintf(digits, sizeof digits, "%02X ", b);
        text += digits;
    }
    if (!text.empty()) text.pop_back();
    return text;
}
}  // namespace

std::string trace() {
    auto& s = state();
    std::lock_guard lock(s.mutex);
    std::string text;
    std::size_t exchange = 0;
    char status[24];
    for (const Call& call : s.calls) {
        // The mask keeps eight digits even for a status sign-extended in a 64-bit long, so the
        // text takes 16 of the 24 bytes, NUL included.
        std::snprintf(status, sizeof status, " -> 0x%08lX\n", static_cast<unsigned long>(call.status) & 0xFFFFFFFFul);
        text += call.function;
        text += status;
        // Calls and exchanges are separate logs, paired here by order: the n-th logged
        // SCardTransmit gets the n-th exchange. The size check keeps the index in range if there
        // are fewer exchanges.
        if (call.function == "SCardTransmit" && exchange < s.exchanges.size()) {
            text += "  > " + hexOf(s.exchanges[exchange].command) + "\n";
            text += "  < " + hexOf(s.exchanges[exchange].response) + "\n";
            ++exchange;
        }
    }
    return text;
}

}  // namespace pcscdouble
