#include "card/reader_watch.h"

#include <winscard.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "card/pcsc_call.h"

namespace webatm {

namespace {

constexpr const char* kPnpReader = "\\\\?PnP?\\Notification";
// The longest wait in one call; a stop cancels it sooner.
constexpr DWORD kWaitMs = 60000;
constexpr auto kRetry = std::chrono::seconds(1);
constexpr auto kCancelAgain = std::chrono::milliseconds(20);

// What a reader's event state says of its card: whether one is in, and
// pcscd's count of the card's comings and goings (the high 16 bits).
struct CardSeen {
    bool present = false;
    DWORD count = 0;
};

CardSeen cardSeen(DWORD eventState) {
    return {(eventState & SCARD_STATE_PRESENT) != 0, eventState >> 16};
}

bool serviceGone(int32_t status) {
    return status == pcsc::toResult(SCARD_E_NO_SERVICE) || status == pcsc::toResult(SCARD_E_SERVICE_STOPPED) ||
           status == pcsc::toResult(SCARD_E_INVALID_HANDLE);
}

// The readers PC/SC lists now: empty when there are none, nothing when the
// service could not answer.
std::optional<std::vector<std::string>> listedReaders(SCARDCONTEXT context, int32_t* status) {
    DWORD length = 0;
    *status = pcsc::listReaders(context, nullptr, &length);
    if (*status == pcsc::toResult(SCARD_E_NO_READERS_AVAILABLE)) return std::vector<std::string>{};
    if (*status != SCARD_S_SUCCESS) return std::nullopt;
    std::vector<char> names(length);
    *status = pcsc::listReaders(context, names.data(), &length);
    if (*status == pcsc::toResult(SCARD_E_NO_READERS_AVAILABLE)) return std::vector<std::string>{};
    if (*status != SCARD_S_SUCCESS) return std::nullopt;
    std::vector<std::string> readers;
    for (const char* name = names.data(); *name != '\0' && name < names.data() + length; name += readers.back().size() + 1) {
        readers.emplace_back(name);
    }
    return readers;
}

}  // namespace

const char* pageEventName(ReaderEventKind kind) {
    switch (kind) {
        case ReaderEventKind::CardInserted: return "cardinserted";
        case ReaderEventKind::CardRemoved: return "cardremoved";
        case ReaderEventKind::ReaderAdded:
        case ReaderEventKind::ReaderRemoved: return "readerschange";
    }
    return "";
}

struct ReaderWatch::Thread {
    explicit Thread(Report reportTo) : report(std::move(reportTo)) {}

    void run();
    // The report, whose failure (no memory) loses that event only.
    void tell(ReaderEvent event) noexcept;
    // One round: the readers listed and watched until something changes.
    // False when the service is gone (the context is let go).
    bool watchOnce();
    void readersNow(const std::vector<std::string>& listed);
    void cardsNow(const std::vector<SCARD_READERSTATE>& states);
    void dropContext();
    void pause();
    void stop();

    Report report;
    std::mutex mutex;
    std::condition_variable wake;
    bool stopping = false;           // under mutex
    bool watching = false;           // under mutex: every reader's state is known
    bool haveContext = false;        // under mutex: context may be cancelled
    SCARDCONTEXT context = 0;
    std::atomic<bool> finished = false;
    std::vector<std::string> readers;  // as last listed
    bool listedOnce = false;
    std::map<std::string, DWORD> lastState;
    std::thread worker;
};

void ReaderWatch::Thread::tell(ReaderEvent event) noexcept {
    try {
        report(event);
    } catch (...) {
    }
}

void ReaderWatch::Thread::run() {
    for (;;) {
        {
            std::lock_guard lock(mutex);
            if (stopping) break;
        }
        if (!haveContext) {
            SCARDCONTEXT made = 0;
            if (pcsc::establishContext(SCARD_SCOPE_SYSTEM, &made) != SCARD_S_SUCCESS) {
                pause();
                continue;
            }
            std::lock_guard lock(mutex);
            context = made;
            haveContext = true;
        }
        if (!watchOnce()) pause();
    }
    if (haveContext) pcsc::releaseContext(context);
    finished = true;
}

bool ReaderWatch::Thread::watchOnce() {
    int32_t status = 0;
    std::optional<std::vector<std::string>> listed = listedReaders(context, &status);
    if (!listed) {
        if (serviceGone(status)) dropContext();
        return false;
    }
    readersNow(*listed);
    std::vector<SCARD_READERSTATE> states;
    for (const std::string& reader : readers) {
        SCARD_READERSTATE state{};
        state.szReader = reader.c_str();
        auto last = lastState.find(reader);
        state.dwCurrentState = last == lastState.end() ? SCARD_STATE_UNAWARE : last->second;
        states.push_back(state);
    }
    SCARD_READERSTATE pnp{};
    pnp.szReader = kPnpReader;
    pnp.dwCurrentState = static_cast<DWORD>(readers.size()) << 16;
    states.push_back(pnp);
    status = pcsc::getStatusChange(context, kWaitMs, states.data(), static_cast<DWORD>(states.size()));
    if (status == pcsc::toResult(SCARD_E_TIMEOUT) || status == pcsc::toResult(SCARD_E_CANCELLED)) return true;
    if (status != SCARD_S_SUCCESS) {
        if (serviceGone(status)) dropContext();
        // A reader that went between the listing and the wait: listed again.
        return status == pcsc::toResult(SCARD_E_UNKNOWN_READER);
    }
    states.pop_back();
    cardsNow(states);
    {
        std::lock_guard lock(mutex);
        watching = true;
    }
    wake.notify_all();
    return true;
}

void ReaderWatch::Thread::readersNow(const std::vector<std::string>& listed) {
    std::vector<std::string> before = std::move(readers);
    readers = listed;
    for (const std::string& reader : before) {
        if (std::find(listed.begin(), listed.end(), reader) != listed.end()) continue;
        lastState.erase(reader);
        tell({ReaderEventKind::ReaderRemoved, reader});
    }
    // The first listing is where the watch starts, not a change.
    const bool first = !listedOnce;
    listedOnce = true;
    if (first) return;
    for (const std::string& reader : listed) {
        if (std::find(before.begin(), before.end(), reader) == before.end()) {
            tell({ReaderEventKind::ReaderAdded, reader});
        }
    }
}

void ReaderWatch::Thread::cardsNow(const std::vector<SCARD_READERSTATE>& states) {
    for (const SCARD_READERSTATE& state : states) {
        const std::string reader = state.szReader;
        const DWORD now = state.dwEventState & ~static_cast<DWORD>(SCARD_STATE_CHANGED);
        auto last = lastState.find(reader);
        const bool known = last != lastState.end();
        const CardSeen before = known ? cardSeen(last->second) : CardSeen{};
        lastState[reader] = now;
        // The first sight of a reader is where it starts, not an event.
        if (!known) continue;
        const CardSeen after = cardSeen(now);
        if (before.present == after.present && before.count == after.count) continue;
        // A card pulled and put back between two looks moved the count only.
        if (before.present) tell({ReaderEventKind::CardRemoved, reader});
        if (after.present) tell({ReaderEventKind::CardInserted, reader});
    }
}

void ReaderWatch::Thread::dropContext() {
    {
        std::lock_guard lock(mutex);
        haveContext = false;
    }
    pcsc::releaseContext(context);
    // The service went, and its readers with it; they come back as new ones.
    readersNow({});
}

void ReaderWatch::Thread::pause() {
    std::unique_lock lock(mutex);
    wake.wait_for(lock, kRetry, [this] { return stopping; });
}

void ReaderWatch::Thread::stop() {
    {
        std::lock_guard lock(mutex);
        stopping = true;
    }
    wake.notify_all();
    // A cancel that comes before the wait has begun is lost: it is sent again
    // until the thread has seen the stop.
    while (!finished) {
        {
            std::lock_guard lock(mutex);
            if (haveContext) pcsc::cancel(context);
        }
        std::this_thread::sleep_for(kCancelAgain);
    }
    worker.join();
}

ReaderWatch::ReaderWatch(Report report) : thread_(std::make_unique<Thread>(std::move(report))) {
    thread_->worker = std::thread([thread = thread_.get()] { thread->run(); });
}

ReaderWatch::~ReaderWatch() { thread_->stop(); }

bool ReaderWatch::waitUntilWatching(int timeoutMs) {
    std::unique_lock lock(thread_->mutex);
    return thread_->wake.wait_for(lock, std::chrono::milliseconds(timeoutMs), [this] { return thread_->watching; });
}

}  // namespace webatm
