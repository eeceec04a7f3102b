// Cards coming and going and readers added or removed, watched for a page
// that asked for events: on a thread of its own, with a PC/SC context of its
// own (the methods' context belongs to the thread that runs them), over
// SCardGetStatusChange on every reader and on the PnP notification reader.
// This header needs no PC/SC header, so both faces can use it.
#pragma once

#include <functional>
#include <memory>
#include <string>

namespace webatm {

enum class ReaderEventKind { CardInserted, CardRemoved, ReaderAdded, ReaderRemoved };

// What an event tells: no card data, only the reader's name.
struct ReaderEvent {
    ReaderEventKind kind;
    std::string reader;
};

// The name a page's event has: cardinserted, cardremoved, readerschange.
const char* pageEventName(ReaderEventKind kind);

class ReaderWatch {
public:
    // report is called on the watch's own thread, one event at a time.
    using Report = std::function<void(const ReaderEvent&)>;

    // Starts watching at once. A PC/SC service that is not there (or goes
    // away) is asked again every second: when it comes back, the readers
    // it lost and gained are reported.
    explicit ReaderWatch(Report report);
    // Stops the thread and waits for it; no report comes after.
    ~ReaderWatch();

    // Waits until the watch knows every reader's state, so a change from
    // now on is reported; false when it does not within the time given (no
    // PC/SC service, for one).
    bool waitUntilWatching(int timeoutMs);
    ReaderWatch(const ReaderWatch&) = delete;
    ReaderWatch& operator=(const ReaderWatch&) = delete;

private:
    struct Thread;
    std::unique_ptr<Thread> thread_;
};

}  // namespace webatm
