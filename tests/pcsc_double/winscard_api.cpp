// The pcsc-lite client functions of the PC/SC test double, over the readers
// and cards of double_state.h. Each function goes through callEntry(), which
// runs the hooks, fires an injected fault and logs the call.
#include <reader.h>
#include <winscard.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "tests/pcsc_double/double_state.h"

// C linkage keeps the plain function names that PC/SC clients link against or look up, and the
// visibility attribute exports them even when the build hides symbols by default.
#define PCSC_EXPORT extern "C" __attribute__((visibility("default")))

using pcscdouble::Bytes;
using pcscdouble::detail::Connection;
using pcscdouble::detail::Reader;
using pcscdouble::detail::State;
using pcscdouble::detail::state;

// Callers pass the address of one of these to SCardTransmit, which compares its dwProtocol with
// the protocol of the connection. SCardConnect and SCardReconnect store T=1, so sending with the
// T=0 or raw structure ends in SCARD_E_PROTO_MISMATCH.
PCSC_EXPORT const SCARD_IO_REQUEST g_rgSCardT0Pci = {SCARD_PROTOCOL_T0, sizeof(SCARD_IO_REQUEST)};
PCSC_EXPORT const SCARD_IO_REQUEST g_rgSCardT1Pci = {SCARD_PROTOCOL_T1, sizeof(SCARD_IO_REQUEST)};
PCSC_EXPORT const SCARD_IO_REQUEST g_rgSCardRawPci = {SCARD_PROTOCOL_RAW, sizeof(SCARD_IO_REQUEST)};

namespace {

using Lock = std::unique_lock<std::mutex>;

// The body of one PC/SC call: it runs with the lock held.
template <class Body>
LONG callEntry(const char* function, Body body) {
    State& s = state();
    // The hooks are copied under the lock and run after it is released. The mutex is not
    // recursive, so a hook that called a PC/SC function while the lock was held would block on
    // itself.
    std::function<void(std::string_view, int)> beforeCall;
    std::function<void(int)> beforeTransmit;
    int callNumber = 0;
    int transmitNumber = 0;
    const bool isTransmit = std::strcmp(function, "SCardTransmit") == 0;
    {
        std::lock_guard lock(s.mutex);
        // Numbers start at 1 and are given before anything can fail, so calls that end in an error
        // or an injected fault count too.
        callNumber = ++s.callCount;
        if (isTransmit) transmitNumber = ++s.transmitCount;
        beforeCall = s.beforeCall;
        beforeTransmit = s.beforeTransmit;
    }
    // The hooks run before the faults are looked at and before the body, so a card, reader or
    // fault that a hook changes already affects this same call.
    if (beforeCall) beforeCall(function, callNumber);
    if (isTransmit && beforeTransmit) beforeTransmit(transmitNumber);

    Lock lock(s.mutex);
    std::optional<LONG> injected;
    // Every matching fault counts down on each call, including those behind one that has already
    // fired. With remaining at 3, two calls pass and the third fails. If two faults run out on the
    // same call, both are removed and the first in the list gives the status.
    for (auto it = s.faults.begin(); it != s.faults.end();) {
        if (it->function == "*" || it->function == function) {
            if (--it->remaining <= 0) {
                if (!injected) injected = static_cast<LONG>(it->status);
                it = s.faults.erase(it);
                continue;
            }
        }
        ++it;
    }
    // An injected fault replaces the body completely: arguments are not checked or recorded, and
    // no output is written.
    const LONG status = injected ? *injected : body(lock);
    // The entry is added when the call ends, so a long SCardGetStatusChange appears after the
    // calls that finished while it waited.
    s.calls.push_back(pcscdouble::Call{function, status});
    return status;
}

// The reader's state as SCardGetStatusChange reports it, without CHANGED.
DWORD readerEventState(const State& s, const Reader& reader) {
    DWORD bits = reader.card ? SCARD_STATE_PRESENT : SCARD_STATE_EMPTY;
    for (const auto& [handle, connection] : s.connections) {
        if (connection.reader != reader.name || !reader.card) continue;
        // A connection made before the card was last changed does not count as use of the present
        // card.
        if (connection.eventCounterAtConnect != reader.eventCounter) continue;
        bits |= connection.shareMode == SCARD_SHARE_EXCLUSIVE ? SCARD_STATE_EXCLUSIVE : SCARD_STATE_INUSE;
    }
    // The low 16 bits of the event counter go into the upper half. A card in shared use with the
    // counter at 3 gives 0x00030120: counter 3, INUSE 0x100 and PRESENT 0x20.
    return bits | (static_cast<DWORD>(reader.eventCounter & 0xFFFF) << 16);
}

bool validContext(const State& s, SCARDCONTEXT context) { return s.contexts.count(context) != 0; }

// The connection of a handle, or the status that every call on it gives.
LONG checkHandle(State& s, SCARDHANDLE handle, Connection** connection, Reader** reader) {
    auto it = s.connections.find(handle);
    // A handle is no longer valid once its context is gone, even if its entry were still in the
    // map.
    if (it == s.connections.end() || !validContext(s, it->second.context)) return SCARD_E_INVALID_HANDLE;
    Reader* r = s.findReader(it->second.reader);
    if (!r) return SCARD_E_READER_UNAVAILABLE;
    *connection = &it->second;
    *reader = r;
    // Both pointers are already set here, because SCardReconnect goes on with them after
    // SCARD_W_REMOVED_CARD. Comparing counters catches a card that was taken out and put back: the
    // reader has a card again, but the handle belongs to the earlier session.
    if (!r->card || it->second.eventCounterAtConnect != r->eventCounter) return SCARD_W_REMOVED_CARD;
    return SCARD_S_SUCCESS;
}

// Unlike readerEventState(), this and exclusivelyHeld() don't compare event counters, so a handle
// left from an earlier card still counts until it is disconnected or its context is released.
bool othersConnected(const State& s, const std::string& reader, SCARDHANDLE except) {
    for (const auto& [handle, connection] : s.connections) {
        if (handle != except && connection.reader == reader) return true;
    }
    return false;
}

bool exclusivelyHeld(const State& s, const std::string& reader, SCARDHANDLE except) {
    for (const auto& [handle, connection] : s.connections) {
        if (handle != except && connection.reader == reader && connection.shareMode == SCARD_SHARE_EXCLUSIVE) {
            return true;
        }
    }
    return false;
}

void powerUp(Reader& reader) {
    // The callback is optional. It runs with the state lock held, so it must not call a PC/SC
    // function or take that lock in another way.
    if (reader.card && reader.card->powerUp) reader.card->powerUp();
}

// Hands out bytes as pcsc-lite does: the length only (no buffer), a block of
// its own (SCARD_AUTOALLOCATE, freed with SCardFreeMemory), or a copy into
// the caller's buffer when it is large enough.
LONG deliver(const void* bytes, DWORD length, LPBYTE buffer, LPDWORD bufferLength) {
    // bufferLength is read or written on every path, so callers check it for null first. Without a
    // buffer this is a pure size query and succeeds.
    if (buffer == nullptr) {
        *bufferLength = length;
        return SCARD_S_SUCCESS;
    }
    // In this mode buffer is really the address of the caller's pointer, and the new block is
    // stored there instead of bytes.
    if (*bufferLength == SCARD_AUTOALLOCATE) {
        // malloc(0) may return null, which would look like a lack of memory, so an empty value
        // still gets one byte.
        auto* block = static_cast<LPBYTE>(std::malloc(length ? length : 1));
        if (!block) return SCARD_E_NO_MEMORY;
        std::memcpy(block, bytes, length);
        *reinterpret_cast<LPBYTE*>(buffer) = block;
        *bufferLength = length;
        return SCARD_S_SUCCESS;
    }
    // Nothing is copied in part. The needed length is handed back so that the caller can try
    // again: a 9-byte name offered 4 bytes fails and sets the length to 9.
    if (*bufferLength < length) {
        *bufferLength = length;
        return SCARD_E_INSUFFICIENT_BUFFER;
    }
    std::memcpy(buffer, bytes, length);
    *bufferLength = length;
    return SCARD_S_SUCCESS;
}

// Whether a record's current state differs from the reader's, as pcsc-lite
// judges it: the presence and use bits, and the event counter when given.
bool stateDiffers(DWORD current, DWORD actual) {
    // A caller that knows nothing yet gets the present state at once instead of waiting.
    if (current == SCARD_STATE_UNAWARE) return true;
    // An upper half of zero means the caller gave no counter, and only the bits below are
    // compared. Otherwise 0x00020020 against 0x00030020 differs although a card is present in
    // both, which reveals a card that was swapped between two calls.
    if ((current & 0xFFFF0000) && (current & 0xFFFF0000) != (actual & 0xFFFF0000)) return true;
    // SCARD_STATE_CHANGED is left out on purpose: callers usually copy dwEventState into
    // dwCurrentState for the next wait, and that flag alone must not count as a difference.
    const DWORD watched = SCARD_STATE_PRESENT | SCARD_STATE_EMPTY | SCARD_STATE_EXCLUSIVE | SCARD_STATE_INUSE |
                          SCARD_STATE_MUTE | SCARD_STATE_UNKNOWN | SCARD_STATE_UNAVAILABLE;
    return (current & watched) != (actual & watched);
}

// Fills the records; true when at least one of them changed.
bool updateRecords(State& s, SCARD_READERSTATE* records, DWORD count) {
    // The loop doesn't stop at the first change, so every record is up to date when the call
    // returns.
    bool anyChanged = false;
    for (DWORD i = 0; i < count; ++i) {
        SCARD_READERSTATE& record = records[i];
        // An ignored record never ends a wait, and its ATR fields stay as the caller left them.
        if (record.dwCurrentState & SCARD_STATE_IGNORE) {
            record.dwEventState = SCARD_STATE_IGNORE;
            continue;
        }
        const Reader* reader = s.findReader(record.szReader);
        if (!reader) {  // removed while the call waited
            record.dwEventState = SCARD_STATE_UNKNOWN | SCARD_STATE_CHANGED;
            anyChanged = true;
            continue;
        }
        const DWORD actual = readerEventState(s, *reader);
        const bool changed = stateDiffers(record.dwCurrentState, actual);
        record.dwEventState = actual | (changed ? SCARD_STATE_CHANGED : 0);
        const Bytes* atr = reader->card ? &reader->card->atr : nullptr;
        // The ATR is cut to the size of the fixed array in the record. Without a card the length
        // becomes 0 and the old bytes stay, so cbAtr decides what is valid.
        record.cbAtr = atr ? static_cast<DWORD>(std::min<std::size_t>(atr->size(), MAX_ATR_SIZE)) : 0;
        if (atr) std::memcpy(record.rgbAtr, atr->data(), record.cbAtr);
        anyChanged = anyChanged || changed;
    }
    return anyChanged;
}

}  // namespace

PCSC_EXPORT LONG SCardEstablishContext(DWORD dwScope, LPCVOID, LPCVOID, LPSCARDCONTEXT phContext) {
    return callEntry("SCardEstablishContext", [&](Lock&) -> LONG {
        State& s = state();
        // Arguments are recorded before they are checked, here and in the other functions that
        // fill s.last, so a test can also see what a refused call was given.
        s.last.establishScope = dwScope;
        if (phContext == nullptr) return SCARD_E_INVALID_PARAMETER;
        if (dwScope != SCARD_SCOPE_USER && dwScope != SCARD_SCOPE_TERMINAL && dwScope != SCARD_SCOPE_SYSTEM &&
            dwScope != SCARD_SCOPE_GLOBAL) {
            return SCARD_E_INVALID_VALUE;
        }
        *phContext = s.nextContext++;
        s.contexts[*phContext] = {};
        return SCARD_S_SUCCESS;
    });
}

PCSC_EXPORT LONG SCardReleaseContext(SCARDCONTEXT hContext) {
    return callEntry("SCardReleaseContext", [&](Lock&) -> LONG {
        State& s = state();
        if (!validContext(s, hContext)) return SCARD_E_INVALID_HANDLE;
        s.contexts.erase(hContext);
        // Connections end with their context, without a power cycle of the card. Waiting calls
        // must look again afterwards: one on this context has to end, and others may see the use
        // bits change.
        std::erase_if(s.connections, [&](const auto& entry) { return entry.second.context == hContext; });
        s.notifyChange();
        return SCARD_S_SUCCESS;
    });
}

PCSC_EXPORT LONG SCardIsValidContext(SCARDCONTEXT hContext) {
    return callEntry("SCardIsValidContext", [&](Lock&) -> LONG {
        return validContext(state(), hContext) ? SCARD_S_SUCCESS : SCARD_E_INVALID_HANDLE;
    });
}

PCSC_EXPORT LONG SCardConnect(SCARDCONTEXT hContext, LPCSTR szReader, DWORD dwShareMode, DWORD dwPreferredProtocols,
                              LPSCARDHANDLE phCard, LPDWORD pdwActiveProtocol) {
    return callEntry("SCardConnect", [&](Lock&) -> LONG {
        State& s = state();
        // A std::string can't be built from a null pointer, so a missing name is recorded as
        // empty.
        s.last.connectReader = szReader ? szReader : "";
        s.last.connectShareMode = dwShareMode;
        s.last.connectProtocols = dwPreferredProtocols;
        if (!validContext(s, hContext)) return SCARD_E_INVALID_HANDLE;
        if (szReader == nullptr || phCard == nullptr || pdwActiveProtocol == nullptr) return SCARD_E_INVALID_PARAMETER;
        if (dwShareMode != SCARD_SHARE_SHARED && dwShareMode != SCARD_SHARE_EXCLUSIVE &&
            dwShareMode != SCARD_SHARE_DIRECT) {
            return SCARD_E_INVALID_VALUE;
        }
        Reader* reader = s.findReader(szReader);
        if (!reader) return SCARD_E_UNKNOWN_READER;
        // This holds for SCARD_SHARE_DIRECT too: the double gives no connection to an empty
        // reader.
        if (!reader->card) return SCARD_E_NO_SMARTCARD;
        // Exclusive use is checked both ways: nobody joins an exclusive holder, and nobody becomes
        // exclusive while others are connected.
        if (exclusivelyHeld(s, reader->name, 0)) return SCARD_E_SHARING_VIOLATION;
        if (dwShareMode == SCARD_SHARE_EXCLUSIVE && othersConnected(s, reader->name, 0)) {
            return SCARD_E_SHARING_VIOLATION;
        }
        // The cards here speak T=1. Asking for T=0 alone fails, T=0 or T=1 gives T=1, and a direct
        // connection needs no protocol.
        if (dwShareMode != SCARD_SHARE_DIRECT && !(dwPreferredProtocols & SCARD_PROTOCOL_T1)) {
            return SCARD_E_PROTO_MISMATCH;
        }
        const SCARDHANDLE handle = s.nextCard++;
        // The stored event counter ties the handle to the card now in the reader; checkHandle()
        // refuses the handle once the reader's counter has moved on.
        s.connections[handle] =
            Connection{hContext, reader->name, dwShareMode, SCARD_PROTOCOL_T1, reader->eventCounter};
        *phCard = handle;
        *pdwActiveProtocol = dwShareMode == SCARD_SHARE_DIRECT ? SCARD_PROTOCOL_UNDEFINED : SCARD_PROTOCOL_T1;
        s.notifyChange();
        return SCARD_S_SUCCESS;
    });
}

PCSC_EXPORT LONG SCardReconnect(SCARDHANDLE hCard, DWORD dwShareMode, DWORD dwPreferredProtocols,
                                DWORD dwInitialization, LPDWORD pdwActiveProtocol) {
    return callEntry("SCardReconnect", [&](Lock&) -> LONG {
        State& s = state();
        s.last.reconnectShareMode = dwShareMode;
        s.last.reconnectProtocols = dwPreferredProtocols;
        s.last.reconnectInitialization = dwInitialization;
        if (pdwActiveProtocol == nullptr) return SCARD_E_INVALID_PARAMETER;
        Connection* connection = nullptr;
        Reader* reader = nullptr;
        const LONG handleStatus = checkHandle(s, hCard, &connection, &reader);
        // A removed card is let through because reconnecting is how an old handle moves to the
        // card now in the reader. With the other errors reader may still be null, so they must
        // return here.
        if (handleStatus != SCARD_S_SUCCESS && handleStatus != SCARD_W_REMOVED_CARD) return handleStatus;
        if (!reader->card) return SCARD_E_NO_SMARTCARD;
        // The handle itself is left out of both checks, so a sole user can go from shared to
        // exclusive.
        if (exclusivelyHeld(s, reader->name, hCard) ||
            (dwShareMode == SCARD_SHARE_EXCLUSIVE && othersConnected(s, reader->name, hCard))) {
            return SCARD_E_SHARING_VIOLATION;
        }
        if (!(dwPreferredProtocols & SCARD_PROTOCOL_T1)) return SCARD_E_PROTO_MISMATCH;
        // A newly inserted card, a reset and a power cycle all start a new
        // card session; leaving the card as it is does not.
        if (handleStatus == SCARD_W_REMOVED_CARD || dwInitialization != SCARD_LEAVE_CARD) powerUp(*reader);
        connection->shareMode = dwShareMode;
        connection->protocol = SCARD_PROTOCOL_T1;
        // This makes the handle usable again. One connected at counter 1 is refused once the
        // counter is 3; storing 3 makes checkHandle() accept it.
        connection->eventCounterAtConnect = reader->eventCounter;
        *pdwActiveProtocol = SCARD_PROTOCOL_T1;
        s.notifyChange();
        return SCARD_S_SUCCESS;
    });
}

PCSC_EXPORT LONG SCardDisconnect(SCARDHANDLE hCard, DWORD dwDisposition) {
    return callEntry("SCardDisconnect", [&](Lock&) -> LONG {
        State& s = state();
        s.last.disconnectDisposition = dwDisposition;
        // The dispositions run from SCARD_LEAVE_CARD, 0, to SCARD_EJECT_CARD, 3, and DWORD is
        // unsigned, so one comparison covers the range.
        if (dwDisposition > SCARD_EJECT_CARD) return SCARD_E_INVALID_VALUE;
        Connection* connection = nullptr;
        Reader* reader = nullptr;
        const LONG handleStatus = checkHandle(s, hCard, &connection, &reader);
        // A handle whose card or reader is gone can still be closed. Since reader may be null in
        // that case, the next line uses it only after full success.
        if (handleStatus == SCARD_E_INVALID_HANDLE) return handleStatus;
        if (handleStatus == SCARD_S_SUCCESS && dwDisposition != SCARD_LEAVE_CARD) powerUp(*reader);
        s.connections.erase(hCard);
        s.notifyChange();
        return SCARD_S_SUCCESS;
    });
}

namespace {
// Both transaction calls only check the handle. No transaction is recorded, so beginning one
// doesn't hold up other connections, and the disposition given at the end has no effect.
LONG onValidHandle(const char* function, SCARDHANDLE hCard) {
    return callEntry(function, [&](Lock&) -> LONG {
        Connection* connection = nullptr;
        Reader* reader = nullptr;
        return checkHandle(state(), hCard, &connection, &reader);
    });
}
}  // namespace

PCSC_EXPORT LONG SCardBeginTransaction(SCARDHANDLE hCard) { return onValidHandle("SCardBeginTransaction", hCard); }

PCSC_EXPORT LONG SCardEndTransaction(SCARDHANDLE hCard, DWORD) { return onValidHandle("SCardEndTransaction", hCard); }

PCSC_EXPORT LONG SCardStatus(SCARDHANDLE hCard, LPSTR mszReaderName, LPDWORD pcchReaderLen, LPDWORD pdwState,
                             LPDWORD pdwProtocol, LPBYTE pbAtr, LPDWORD pcbAtrLen) {
    return callEntry("SCardStatus", [&](Lock&) -> LONG {
        State& s = state();
        Connection* connection = nullptr;
        Reader* reader = nullptr;
        const LONG handleStatus = checkHandle(s, hCard, &connection, &reader);
        if (handleStatus != SCARD_S_SUCCESS) return handleStatus;
        if (pdwState) *pdwState = SCARD_PRESENT | SCARD_POWERED | SCARD_SPECIFIC;
        if (pdwProtocol) *pdwProtocol = connection->protocol;
        // The name is delivered before the ATR, and a name that doesn't fit skips the ATR. State
        // and protocol are already written by then.
        LONG status = SCARD_S_SUCCESS;
        if (pcchReaderLen) {
            status = deliver(reader->name.c_str(), static_cast<DWORD>(reader->name.size() + 1),
                             reinterpret_cast<LPBYTE>(mszReaderName), pcchReaderLen);
        }
        if (pcbAtrLen && status == SCARD_S_SUCCESS) {
            // The card can't be null here: checkHandle() succeeded and the lock has been held
            // since.
            const Bytes& atr = reader->card->atr;
            status = deliver(atr.data(), static_cast<DWORD>(atr.size()), pbAtr, pcbAtrLen);
        }
        return status;
    });
}

PCSC_EXPORT LONG SCardGetStatusChange(SCARDCONTEXT hContext, DWORD dwTimeout, SCARD_READERSTATE* rgReaderStates,
                                      DWORD cReaders) {
    return callEntry("SCardGetStatusChange", [&](Lock& lock) -> LONG {
        State& s = state();
        s.last.statusChangeTimeout = dwTimeout;
        if (!validContext(s, hContext)) return SCARD_E_INVALID_HANDLE;
        if (cReaders > 0 && rgReaderStates == nullptr) return SCARD_E_INVALID_PARAMETER;
        for (DWORD i = 0; i < cReaders; ++i) {
            if (rgReaderStates[i].szReader == nullptr) return SCARD_E_INVALID_VALUE;
            // pcsc-lite 1.9 refuses a reader it does not know before looking at any.
            if (!s.findReader(rgReaderStates[i].szReader)) return SCARD_E_UNKNOWN_READER;
        }
        // With no records there is nothing to wait for, so the call returns at once whatever the
        // timeout.
        if (cReaders == 0) return SCARD_S_SUCCESS;

        using Clock = std::chrono::steady_clock;
        std::optional<Clock::time_point> deadline;
        if (dwTimeout != INFINITE) deadline = Clock::now() + std::chrono::milliseconds(dwTimeout);
        // The limit caps every wait, including an infinite one, so that a test can't hang. With a
        // timeout of 60000 and a limit of 2000 the call ends after 2 seconds; a limit of 0 leaves
        // the timeout alone.
        if (s.waitLimitMs != 0) {
            const auto limit = Clock::now() + std::chrono::milliseconds(s.waitLimitMs);
            if (!deadline || limit < *deadline) deadline = limit;
        }
        for (;;) {
            // The records are checked before the first wait, so a change that has already happened
            // isn't missed. A change also goes before a pending cancel, which then stays for a
            // later wait.
            if (updateRecords(s, rgReaderStates, cReaders)) return SCARD_S_SUCCESS;
            // A cancel stays until a wait sees it, also one that came
            // before this wait began.
            auto context = s.contexts.find(hContext);
            if (context == s.contexts.end()) return SCARD_E_INVALID_HANDLE;
            if (context->second.cancelled) {
                context->second.cancelled = false;
                return SCARD_E_CANCELLED;
            }
            if (deadline) {
                // Waiting releases the lock, which lets other threads make the change that ends
                // it. A wake-up without a relevant change just starts another round with the same
                // deadline.
                if (s.changed.wait_until(lock, *deadline) == std::cv_status::timeout) {
                    // A change can arrive just as the time runs out, so the records are read once
                    // more. A timeout of 0 also comes through here and works as a poll.
                    if (updateRecords(s, rgReaderStates, cReaders)) return SCARD_S_SUCCESS;
                    return SCARD_E_TIMEOUT;
                }
            } else {
                s.changed.wait(lock);
            }
        }
    });
}

PCSC_EXPORT LONG SCardControl(SCARDHANDLE hCard, DWORD dwControlCode, LPCVOID pbSendBuffer, DWORD cbSendLength,
                              LPVOID pbRecvBuffer, DWORD cbRecvLength, LPDWORD lpBytesReturned) {
    return callEntry("SCardControl", [&](Lock& lock) -> LONG {
        Connection* connection = nullptr;
        Reader* reader = nullptr;
        const LONG handleStatus = checkHandle(state(), hCard, &connection, &reader);
        if (handleStatus != SCARD_S_SUCCESS) return handleStatus;
        if (lpBytesReturned) *lpBytesReturned = 0;
        if (!reader->control) return SCARD_E_UNSUPPORTED_FEATURE;
        // The function is copied because the reader may change or disappear while the lock is
        // released. For the same reason reader and connection are not used after that point.
        const pcscdouble::ReaderControl control = reader->control;
        const auto* input = static_cast<const std::uint8_t*>(pbSendBuffer);
        const Bytes sent(input, input + (input ? cbSendLength : 0));
        Bytes answer;
        // Without the lock the control function may take its time or call PC/SC functions itself.
        // It must be taken again before returning, since callEntry() then writes the call log.
        lock.unlock();
        const LONG status = control(dwControlCode, sent, answer);
        lock.lock();
        if (status != SCARD_S_SUCCESS) return status;
        // The full size is reported even when the buffer is too small, so the caller learns how
        // much is needed.
        if (lpBytesReturned) *lpBytesReturned = static_cast<DWORD>(answer.size());
        if (answer.size() > cbRecvLength) return SCARD_E_INSUFFICIENT_BUFFER;
        if (!answer.empty()) std::memcpy(pbRecvBuffer, answer.data(), answer.size());
        return SCARD_S_SUCCESS;
    });
}

PCSC_EXPORT LONG SCardTransmit(SCARDHANDLE hCard, const SCARD_IO_REQUEST* pioSendPci, LPCBYTE pbSendBuffer,
                               DWORD cbSendLength, SCARD_IO_REQUEST* pioRecvPci, LPBYTE pbRecvBuffer,
                               LPDWORD pcbRecvLength) {
    Bytes command;
    // The command is copied before callEntry(), so the exchange log has it even when a fault
    // replaces the body. A null or oversized command is logged as empty.
    if (pbSendBuffer && cbSendLength <= MAX_BUFFER_SIZE_EXTENDED) command.assign(pbSendBuffer, pbSendBuffer + cbSendLength);
    Bytes delivered;
    const LONG status = callEntry("SCardTransmit", [&](Lock&) -> LONG {
        State& s = state();
        s.last.transmitProtocol = pioSendPci ? pioSendPci->dwProtocol : 0;
        s.last.transmitPciLength = pioSendPci ? pioSendPci->cbPciLength : 0;
        s.last.transmitHadRecvPci = pioRecvPci != nullptr;
        if (!pioSendPci || !pbSendBuffer || !pbRecvBuffer || !pcbRecvLength) return SCARD_E_INVALID_PARAMETER;
        // Four bytes are the shortest command APDU: CLA, INS, P1 and P2.
        if (cbSendLength < 4 || cbSendLength > MAX_BUFFER_SIZE_EXTENDED) return SCARD_E_INVALID_PARAMETER;
        Connection* connection = nullptr;
        Reader* reader = nullptr;
        const LONG handleStatus = checkHandle(s, hCard, &connection, &reader);
        if (handleStatus != SCARD_S_SUCCESS) return handleStatus;
        if (pioSendPci->dwProtocol != connection->protocol) return SCARD_E_PROTO_MISMATCH;
        if (!reader->card->transmit) return SCARD_E_NOT_TRANSACTED;
        // This runs with the state lock held, so the card's function must not call back into
        // PC/SC.
        Bytes response = reader->card->transmit(command);
        // Short answers are keyed by transmit number, counted from 1. An entry of 1 byte under
        // number 3 cuts a longer third answer to its first byte. An entry is used once and never
        // makes an answer longer.
        if (const auto cut = s.shortAnswers.find(s.transmitCount); cut != s.shortAnswers.end()) {
            response.resize(std::min(response.size(), cut->second));
            s.shortAnswers.erase(cut);
        }
        // The card has already carried out the command at this point, so a caller that repeats it
        // with a larger buffer runs it a second time.
        if (response.size() > *pcbRecvLength) {
            *pcbRecvLength = static_cast<DWORD>(response.size());
            return SCARD_E_INSUFFICIENT_BUFFER;
        }
        if (!response.empty()) std::memcpy(pbRecvBuffer, response.data(), response.size());
        *pcbRecvLength = static_cast<DWORD>(response.size());
        if (pioRecvPci) *pioRecvPci = SCARD_IO_REQUEST{connection->protocol, sizeof(SCARD_IO_REQUEST)};
        delivered = std::move(response);
        return SCARD_S_SUCCESS;
    });
    State& s = state();
    // callEntry() takes this lock itself and has released it by now, so the exchange is logged
    // under a second lock. Failed calls are logged too, with an empty answer.
    std::lock_guard lock(s.mutex);
    s.exchanges.push_back(pcscdouble::Exchange{std::move(command), std::move(delivered), status});
    return status;
}

PCSC_EXPORT LONG SCardListReaderGroups(SCARDCONTEXT hContext, LPSTR mszGroups, LPDWORD pcchGroups) {
    return callEntry("SCardListReaderGroups", [&](Lock&) -> LONG {
        if (!validContext(state(), hContext)) return SCARD_E_INVALID_HANDLE;
        if (pcchGroups == nullptr) return SCARD_E_INVALID_PARAMETER;
        static const char groups[] = "SCard$DefaultReaders\0";  // and the literal's own NUL
        // sizeof counts both NULs, 20 characters plus 2, which gives the 22 bytes of a list with
        // one name.
        return deliver(groups, sizeof groups, reinterpret_cast<LPBYTE>(mszGroups), pcchGroups);
    });
}

PCSC_EXPORT LONG SCardListReaders(SCARDCONTEXT hContext, LPCSTR, LPSTR mszReaders, LPDWORD pcchReaders) {
    return callEntry("SCardListReaders", [&](Lock&) -> LONG {
        State& s = state();
        s.last.listReadersLength = pcchReaders ? *pcchReaders : 0;
        if (!validContext(s, hContext)) return SCARD_E_INVALID_HANDLE;
        if (pcchReaders == nullptr) return SCARD_E_INVALID_PARAMETER;
        if (s.readers.empty()) return SCARD_E_NO_READERS_AVAILABLE;
        std::string list;
        for (const Reader& reader : s.readers) {
            list += reader.name;
            list += '\0';
        }
        // Each name ends in a NUL and one more ends the list: readers A and B give A, NUL, B, NUL,
        // NUL, 5 bytes.
        list += '\0';
        return deliver(list.data(), static_cast<DWORD>(list.size()), reinterpret_cast<LPBYTE>(mszReaders), pcchReaders);
    });
}

PCSC_EXPORT LONG SCardFreeMemory(SCARDCONTEXT hContext, LPCVOID pvMem) {
    return callEntry("SCardFreeMemory", [&](Lock&) -> LONG {
        if (!validContext(state(), hContext)) return SCARD_E_INVALID_HANDLE;
        // This matches the malloc() in deliver(). Freeing a null pointer does nothing, so it
        // succeeds as well.
        std::free(const_cast<void*>(pvMem));
        return SCARD_S_SUCCESS;
    });
}

PCSC_EXPORT LONG SCardCancel(SCARDCONTEXT hContext) {
    return callEntry("SCardCancel", [&](Lock&) -> LONG {
        State& s = state();
        auto context = s.contexts.find(hContext);
        if (context == s.contexts.end()) return SCARD_E_INVALID_HANDLE;
        // This is a flag and not a count, so two cancels before a wait end just one wait.
        context->second.cancelled = true;
        s.notifyChange();
        return SCARD_S_SUCCESS;
    });
}

PCSC_EXPORT LONG SCardGetAttrib(SCARDHANDLE hCard, DWORD dwAttrId, LPBYTE pbAttr, LPDWORD pcbAttrLen) {
    return callEntry("SCardGetAttrib", [&](Lock&) -> LONG {
        State& s = state();
        s.last.getAttribLength = pcbAttrLen ? *pcbAttrLen : 0;
        if (pcbAttrLen == nullptr) return SCARD_E_INVALID_PARAMETER;
        // pcsc-lite's client refuses to offer more than MAX_BUFFER_SIZE.
        if (pbAttr != nullptr && *pcbAttrLen != SCARD_AUTOALLOCATE && *pcbAttrLen > MAX_BUFFER_SIZE) {
            return SCARD_E_INSUFFICIENT_BUFFER;
        }
        Connection* connection = nullptr;
        Reader* reader = nullptr;
        const LONG handleStatus = checkHandle(s, hCard, &connection, &reader);
        if (handleStatus != SCARD_S_SUCCESS) return handleStatus;
        Bytes value;
        // Stored attributes come first, so a value set for the ATR attribute replaces the card's
        // own here, while SCardStatus and SCardGetStatusChange still report the card's.
        if (auto it = reader->attributes.find(static_cast<std::uint32_t>(dwAttrId)); it != reader->attributes.end()) {
            value = it->second;
        } else if (dwAttrId == SCARD_ATTR_ATR_STRING) {
            value = reader->card->atr;
        } else if (dwAttrId == SCARD_ATTR_DEVICE_FRIENDLY_NAME) {
            value.assign(reader->name.begin(), reader->name.end());
            value.push_back(0);
        } else if (dwAttrId == SCARD_ATTR_VENDOR_NAME) {
            static const char vendor[] = "pcscdouble";
            // sizeof includes the closing NUL, as with the friendly name above, so the value is 11
            // bytes long.
            value.assign(vendor, vendor + sizeof vendor);
        } else {
            return SCARD_E_UNSUPPORTED_FEATURE;
        }
        return deliver(value.data(), static_cast<DWORD>(value.size()), pbAttr, pcbAttrLen);
    });
}

PCSC_EXPORT LONG SCardSetAttrib(SCARDHANDLE hCard, DWORD dwAttrId, LPCBYTE pbAttr, DWORD cbAttrLen) {
    return callEntry("SCardSetAttrib", [&](Lock&) -> LONG {
        State& s = state();
        if (pbAttr == nullptr && cbAttrLen > 0) return SCARD_E_INVALID_PARAMETER;
        Connection* connection = nullptr;
        Reader* reader = nullptr;
        const LONG handleStatus = checkHandle(s, hCard, &connection, &reader);
        if (handleStatus != SCARD_S_SUCCESS) return handleStatus;
        // The value belongs to the reader, not the handle: other connections see it, and it
        // remains after this one closes. SCardGetAttrib narrows the id to 32 bits in the same way,
        // so both use the same key.
        reader->attributes[static_cast<std::uint32_t>(dwAttrId)] = Bytes(pbAttr, pbAttr + cbAttrLen);
        return SCARD_S_SUCCESS;
    });
}
