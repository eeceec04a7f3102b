// The PC/SC test double: libpcsc_double.so defines the pcsc-lite client
// functions (SCardEstablishContext ... SCardFreeMemory, pcsc_stringify_error
// and the g_rgSCard*Pci records) with the signatures of <winscard.h>, and is
// linked instead of libpcsclite. Readers and cards live in the process; this
// header is the control side a test uses to set them up and to watch what the
// code under test did.
//
// Behaviour kept as pcsc-lite has it, because the plug-in relies on it:
//   - SCardGetStatusChange returns at once when a record's current state
//     differs from the reader's (SCARD_STATE_UNAWARE always does), with
//     SCARD_STATE_CHANGED, PRESENT or EMPTY, INUSE/EXCLUSIVE, the ATR, and
//     the reader's event counter in the upper 16 bits. A reader it does not
//     know: SCARD_E_UNKNOWN_READER (one removed during the wait:
//     SCARD_STATE_UNKNOWN | SCARD_STATE_CHANGED). Otherwise it waits for
//     a change (insertCard/removeCard/addReader/removeReader from another
//     thread or a hook), SCardCancel, or the time-out (SCARD_E_TIMEOUT).
//     A cancel is kept until a wait of its context sees it, also one that
//     came before the wait began (pcsc-lite's travels on the client's
//     socket and waits there for the wait to read it).
//   - SCardConnect: SCARD_E_UNKNOWN_READER, SCARD_E_NO_SMARTCARD,
//     SCARD_E_SHARING_VIOLATION (exclusive against any other connection),
//     SCARD_E_PROTO_MISMATCH (the card speaks T=1 only).
//   - A card removed after connecting: SCardTransmit, SCardStatus and the
//     like give SCARD_W_REMOVED_CARD until SCardReconnect, which powers the
//     newly inserted card up again (SCARD_E_NO_SMARTCARD while none is in).
//   - Disconnected handles and handles of a released context:
//     SCARD_E_INVALID_HANDLE; a released or unknown context too.
//   - SCardListReaders with no reader: SCARD_E_NO_READERS_AVAILABLE; a
//     buffer too small for the list, SCardTransmit's receive buffer too small
//     for the response, SCardGetAttrib's too small for the value:
//     SCARD_E_INSUFFICIENT_BUFFER (the needed length is reported); so does
//     SCardGetAttrib offered more than MAX_BUFFER_SIZE (264) bytes, as
//     pcsc-lite's client does.
//   - SCARD_AUTOALLOCATE for SCardListReaders, SCardGetAttrib, SCardStatus.
//
// Every function is safe to call from several threads. Hooks run without the
// double's lock held, so a hook may call back into this API.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#define PCSCDOUBLE_API __attribute__((visibility("default")))

namespace pcscdouble {

using Bytes = std::vector<std::uint8_t>;
// Status codes as <winscard.h> has them (LONG); kept as long here so that
// this header needs no PC/SC header.
using Status = long;

// A card in a reader. transmit answers one command APDU with the response
// APDU (data, then SW1 SW2). powerUp, when given, runs at every power-up
// and reset of the card (insertion, SCardReconnect with reset or unpower).
struct Card {
    Bytes atr;
    std::function<Bytes(std::span<const std::uint8_t> command)> transmit;
    std::function<void()> powerUp;
};

// A card that answers every command from a fixed table, or 6D 00 when a
// command is not in it. The ATR announces T=1 (12 bytes).
PCSCDOUBLE_API Card scriptedCard(std::vector<std::pair<Bytes, Bytes>> commandToResponse);
PCSCDOUBLE_API const Bytes& defaultAtr();

// Back to a fresh process: no reader, no context, no card, no injected
// fault, no hook, empty logs, every counter at 0.
PCSCDOUBLE_API void reset();

// Readers, listed in the order in which they were added.
PCSCDOUBLE_API void addReader(const std::string& name);
PCSCDOUBLE_API void removeReader(const std::string& name);
PCSCDOUBLE_API std::vector<std::string> readers();

// Cards. insertCard replaces a card already in the reader (as a removal and
// an insertion). Both count as a card event of the reader.
PCSCDOUBLE_API void insertCard(const std::string& reader, Card card);
PCSCDOUBLE_API void removeCard(const std::string& reader);
PCSCDOUBLE_API bool hasCard(const std::string& reader);

// An attribute value that SCardGetAttrib gives for this reader. Without one,
// SCARD_ATTR_ATR_STRING gives the card's ATR, SCARD_ATTR_DEVICE_FRIENDLY_NAME
// the reader's name with its NUL, SCARD_ATTR_VENDOR_NAME "pcscdouble", and
// every other attribute SCARD_E_UNSUPPORTED_FEATURE.
PCSCDOUBLE_API void setAttribute(const std::string& reader, std::uint32_t attrId, Bytes value);

// A reader's own functions, as SCardControl reaches them: the control code
// and the input in, the answer and the status out. An answer longer than the
// caller's buffer gives SCARD_E_INSUFFICIENT_BUFFER, as pcsc-lite does. It
// runs without the double's lock held. Without one, every SCardControl of
// the reader gives SCARD_E_UNSUPPORTED_FEATURE.
using ReaderControl = std::function<Status(std::uint32_t code, std::span<const std::uint8_t> input, Bytes& answer)>;
PCSCDOUBLE_API void setReaderControl(const std::string& reader, ReaderControl control);

// Fault injection. The k-th call (k >= 1, counted from this call on) of the
// named function ("SCardTransmit", ...) or, for the name "*", of any
// function, does nothing and returns status. Several may be pending.
PCSCDOUBLE_API void failCall(std::string_view function, int k, Status status);

// A faulty reader: the k-th SCardTransmit (k >= 1, counted from this call
// on) that reaches the card succeeds but delivers only the first keep bytes
// of the card's answer (0 or 1: no status word).
PCSCDOUBLE_API void shortenAnswer(int k, std::size_t keep);

// Runs before each SCardTransmit with the 1-based number of that transmit
// since reset(); the hook may, for instance, remove the card.
PCSCDOUBLE_API void setBeforeTransmit(std::function<void(int transmitNumber)> hook);
// Runs before each PC/SC call with the function's name and the 1-based
// number of that call among all calls since reset().
PCSCDOUBLE_API void setBeforeCall(std::function<void(std::string_view function, int callNumber)> hook);

// Upper bound for every wait in SCardGetStatusChange, INFINITE included;
// 0 (the default after reset) means no bound beyond the caller's time-out.
PCSCDOUBLE_API void setWaitLimitMs(unsigned long ms);

// What the code under test did.
struct Call {
    std::string function;
    Status status;
};
struct Exchange {
    Bytes command;   // exactly the bytes given to SCardTransmit
    Bytes response;  // the response delivered (empty when the exchange failed)
    Status status;
};
PCSCDOUBLE_API std::vector<Call> calls();
PCSCDOUBLE_API std::vector<Exchange> exchanges();
// The calls of one function, in order.
PCSCDOUBLE_API std::vector<Call> callsOf(std::string_view function);
// The arguments of the last SCardConnect, SCardReconnect, SCardDisconnect and
// SCardGetStatusChange, for checks of share modes, dispositions and time-outs.
struct LastArguments {
    std::string connectReader;
    unsigned long connectShareMode = 0;
    unsigned long connectProtocols = 0;
    unsigned long reconnectShareMode = 0;
    unsigned long reconnectProtocols = 0;
    unsigned long reconnectInitialization = 0;
    unsigned long disconnectDisposition = 0;
    unsigned long statusChangeTimeout = 0;
    unsigned long establishScope = 0;
    unsigned long transmitProtocol = 0;       // dwProtocol of the send record
    unsigned long transmitPciLength = 0;      // cbPciLength of the send record
    bool transmitHadRecvPci = false;
    unsigned long listReadersLength = 0;      // *pcchReaders on entry
    unsigned long getAttribLength = 0;        // *pcbAttrLen on entry
};
PCSCDOUBLE_API LastArguments lastArguments();
// A readable trace of every call and exchange, for failure messages.
PCSCDOUBLE_API std::string trace();

}  // namespace pcscdouble
