// The one process-wide state of the PC/SC test double, shared by the control
// interface (control.cpp) and the PC/SC functions (winscard_api.cpp).
#pragma once

#include <winscard.h>

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "tests/pcsc_double/pcsc_double.h"

namespace pcscdouble::detail {

struct Reader {
    std::string name;
    std::optional<Card> card;
    std::uint32_t eventCounter = 0;  // card insertions and removals
    std::map<std::uint32_t, Bytes> attributes;
    ReaderControl control;
};

struct Connection {
    SCARDCONTEXT context = 0;
    std::string reader;
    DWORD shareMode = 0;
    DWORD protocol = 0;
    std::uint32_t eventCounterAtConnect = 0;
};

struct ContextEntry {
    bool cancelled = false;
};

struct Fault {
    std::string function;  // "*" for any
    int remaining = 0;
    Status status = 0;
};

struct State {
    std::mutex mutex;
    std::condition_variable changed;  // readers or cards changed, or a cancel

    std::vector<Reader> readers;
    std::map<SCARDCONTEXT, ContextEntry> contexts;
    std::map<SCARDHANDLE, Connection> connections;
    // Never restarted by reset(), so a handle of an earlier test stays invalid.
    SCARDCONTEXT nextContext = 0x5C000001;
    SCARDHANDLE nextCard = 0x3A000001;

    std::vector<Fault> faults;
    std::map<int, std::size_t> shortAnswers;  // transmit number -> bytes delivered
    std::function<void(int)> beforeTransmit;
    std::function<void(std::string_view, int)> beforeCall;
    unsigned long waitLimitMs = 0;

    int callCount = 0;
    int transmitCount = 0;
    std::vector<Call> calls;
    std::vector<Exchange> exchanges;
    LastArguments last;

    Reader* findReader(std::string_view name);
    // Every reader or card change: wakes SCardGetStatusChange.
    void notifyChange() { changed.notify_all(); }
};

State& state();

}  // namespace pcscdouble::detail
