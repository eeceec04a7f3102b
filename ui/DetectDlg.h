// The countdown window of the pull-and-reinsert check: one line on a white
// framed panel, a presence query once a second, and the history of changes.
// 2000: removal and re-insertion seen in time; 2001: the reader could not be
// asked; 2002: the countdown ran out; 2003: no window can be opened here.
//
// The window does not see PC/SC itself: its caller hands it a query that
// fills the reader-state record the way SCardGetStatusChange does.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>

#include "ui/toolkit.h"

namespace webatm::ui {

// The card-present bit of a reader's event state (SCARD_STATE_PRESENT).
inline constexpr unsigned long kReaderStatePresent = 0x20;

inline constexpr int kCountdownCannotOpen = 2003;

// The window's one-reader record, as the status query reads and fills it.
struct ReaderStateRecord {
    const char* reader = nullptr;
    void* userData = nullptr;
    unsigned long currentState = 0;
    unsigned long eventState = 0;
    unsigned long atrLength = 0;
    unsigned char atr[33] = {};
};

// Asks the reader service for the reader's state without waiting (current
// state unaware) and fills the record; the status, 0 on success.
using PresenceQuery = std::function<long(std::intptr_t context, ReaderStateRecord& state)>;

class DetectDlg {
public:
    explicit DetectDlg(PresenceQuery query) : query_(std::move(query)) {}

    // The reader name is held by reference and read afresh at every query.
    void setReadName(const char* const* name) { baReaderName = name; }
    void setReaderContext(std::intptr_t context) { hContext = context; }

    // Builds, runs modally, hides; 2000, 2001 or 2002. kCountdownCannotOpen
    // without a window (after the first presence query).
    int runModal();
    // 1 when no card is in the reader (or the query failed), 0 when one is.
    int CheckCardInsert();
    // The one-second tick.
    void checkThem();

private:
    void endWindow();
    void buildPanel();
    void showWaitingLayout();
    void showCountdownLayout(double x, double y, bool drawsBackground);
    void beginCountdown();
    void countDown();

    PresenceQuery query_;
    const char* const* baReaderName = nullptr;
    std::intptr_t hContext = 0;
    ReaderStateRecord ReaderState;
    int tid = 15;
    int timer = 15;
    int CheckCardInsertStatus[5] = {9, 9, 9, 9, 9};
    int timer1 = 0;
    int retcode = 2002;
    bool ended = false;
    std::unique_ptr<Timer> timer5;
    std::unique_ptr<Window> window;
    TextControl* msg3 = nullptr;
    TextControl* msg4 = nullptr;
    TextControl* msg5 = nullptr;
    std::recursive_mutex lock_;
};

}  // namespace webatm::ui
