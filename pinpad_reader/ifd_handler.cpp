// The IFD handler entry points pcscd calls (ifdhandler.h, version 3): each
// finds the reader of its logical unit and hands over to PadReader. One
// reader with one slot per configuration entry; no exception leaves here.
// The header declares the entry points without C linkage.
extern "C" {
#include <ifdhandler.h>
}

#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>

#include "pinpad_reader/pad_reader.h"

// pcscd looks the entry points up by their plain names in the loaded library, so they need C
// linkage and default visibility.
#define PINPAD_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

// Guards the map only. Calls on one reader are ordered by that reader's own slot mutex, so a long
// PIN entry on one reader does not hold up lookups of another.
std::mutex g_readersMutex;
std::map<DWORD, std::unique_ptr<pinpad::PadReader>>& readers() {
    static std::map<DWORD, std::unique_ptr<pinpad::PadReader>> byLun;
    return byLun;
}

// Gives null for a logical unit that has no open channel; the callers turn that into
// IFD_COMMUNICATION_ERROR.
pinpad::PadReader* readerOf(DWORD lun) {
    std::lock_guard lock(g_readersMutex);
    auto it = readers().find(lun);
    return it == readers().end() ? nullptr : it->second.get();
}

// The capacity is passed by value because callers often hand in the same variable as length: it is
// read before the line below sets it to 0. An answer that is too long copies nothing and leaves
// the length at 0.
RESPONSECODE copyOut(const cardsim::Bytes& bytes, PUCHAR out, DWORD capacity, DWORD* length) {
    *length = 0;
    if (bytes.size() > capacity) return IFD_ERROR_INSUFFICIENT_BUFFER;
    std::copy(bytes.begin(), bytes.end(), out);
    *length = static_cast<DWORD>(bytes.size());
    return IFD_SUCCESS;
}

}  // namespace

PINPAD_EXPORT RESPONSECODE IFDHCreateChannelByName(DWORD Lun, LPSTR DeviceName) {
    const auto places = pinpad::parseDeviceName(DeviceName ? DeviceName : "");
    if (!places) return IFD_COMMUNICATION_ERROR;
    auto reader = std::make_unique<pinpad::PadReader>(*places);
    std::string error;
    // The reader enters the map only once it is open, so other calls never find one that failed to
    // listen. On failure the unique_ptr destroys it, which also closes what was opened so far.
    if (!reader->open(&error)) return IFD_COMMUNICATION_ERROR;
    std::lock_guard lock(g_readersMutex);
    readers()[Lun] = std::move(reader);
    return IFD_SUCCESS;
}

// Without a device name the reader does not know where its card and keys are.
PINPAD_EXPORT RESPONSECODE IFDHCreateChannel(DWORD, DWORD) { return IFD_COMMUNICATION_ERROR; }

// The reader is moved out of the map under the lock but powered down and destroyed after it is
// released: both can wait, for the slot mutex or for the key thread to end. Closing an unknown
// unit counts as success.
PINPAD_EXPORT RESPONSECODE IFDHCloseChannel(DWORD Lun) {
    std::unique_ptr<pinpad::PadReader> closing;
    {
        std::lock_guard lock(g_readersMutex);
        auto it = readers().find(Lun);
        if (it == readers().end()) return IFD_SUCCESS;
        closing = std::move(it->second);
        readers().erase(it);
    }
    closing->powerDown();
    return IFD_SUCCESS;
}

PINPAD_EXPORT RESPONSECODE IFDHGetCapabilities(DWORD Lun, DWORD Tag, PDWORD Length, PUCHAR Value) {
    pinpad::PadReader* reader = readerOf(Lun);
    if (!reader || !Length || !Value) return IFD_COMMUNICATION_ERROR;
    switch (Tag) {
        // This is the ATR kept from the last power-up; after a power-down or a failed power-up it
        // is empty, and the length comes back as 0.
        case TAG_IFD_ATR: return copyOut(reader->atr(), Value, *Length, Length);
        case TAG_IFD_SIMULTANEOUS_ACCESS:
        case TAG_IFD_SLOTS_NUMBER:
            if (*Length < 1) return IFD_ERROR_INSUFFICIENT_BUFFER;
            *Value = 1;
            *Length = 1;
            return IFD_SUCCESS;
        // Zero tells pcscd that the driver does not claim to be thread-safe, for several readers
        // or for several slots.
        case TAG_IFD_THREAD_SAFE:
        case TAG_IFD_SLOT_THREAD_SAFE:
            if (*Length < 1) return IFD_ERROR_INSUFFICIENT_BUFFER;
            *Value = 0;
            *Length = 1;
            return IFD_SUCCESS;
        default: return IFD_ERROR_TAG;
    }
}

PINPAD_EXPORT RESPONSECODE IFDHSetCapabilities(DWORD, DWORD, DWORD, PUCHAR) { return IFD_NOT_SUPPORTED; }

// The emulated card speaks T=1 only, and needs no parameters.
PINPAD_EXPORT RESPONSECODE IFDHSetProtocolParameters(DWORD Lun, DWORD Protocol, UCHAR, UCHAR, UCHAR, UCHAR) {
    if (!readerOf(Lun)) return IFD_COMMUNICATION_ERROR;
    return Protocol == SCARD_PROTOCOL_T1 ? IFD_SUCCESS : IFD_PROTOCOL_NOT_SUPPORTED;
}

// AtrLength is the buffer's size on entry and the ATR's length on return. Every path that gets
// past the null check sets it to 0 or the real length, except an unsupported action, which leaves
// it alone.
PINPAD_EXPORT RESPONSECODE IFDHPowerICC(DWORD Lun, DWORD Action, PUCHAR Atr, PDWORD AtrLength) {
    pinpad::PadReader* reader = readerOf(Lun);
    if (!reader || !AtrLength) return IFD_COMMUNICATION_ERROR;
    if (Action == IFD_POWER_DOWN) {
        reader->powerDown();
        *AtrLength = 0;
        return IFD_SUCCESS;
    }
    if (Action != IFD_POWER_UP && Action != IFD_RESET) return IFD_NOT_SUPPORTED;
    // A reset and a power-up take the same path and differ only in the message sent to the card;
    // both return a fresh ATR.
    const std::optional<cardsim::Bytes> atr = reader->powerUp(Action == IFD_RESET);
    if (!atr) {
        *AtrLength = 0;
        return IFD_ERROR_POWER_ACTION;
    }
    // The limit is the smaller of the caller's size and MAX_ATR_SIZE: with 64 passed in and a
    // maximum of 33, an ATR of 34 bytes is refused rather than cut.
    return copyOut(*atr, Atr, std::min<DWORD>(*AtrLength, MAX_ATR_SIZE), AtrLength);
}

PINPAD_EXPORT RESPONSECODE IFDHTransmitToICC(DWORD Lun, SCARD_IO_HEADER, PUCHAR TxBuffer, DWORD TxLength,
                                             PUCHAR RxBuffer, PDWORD RxLength, PSCARD_IO_HEADER) {
    pinpad::PadReader* reader = readerOf(Lun);
    if (!reader || !RxLength) return IFD_COMMUNICATION_ERROR;
    // No answer covers both a card that left and one that exceeded the time limit; the caller sees
    // the same error for either.
    const std::optional<cardsim::Bytes> response = reader->transmit(cardsim::Bytes(TxBuffer, TxBuffer + TxLength));
    if (!response) {
        *RxLength = 0;
        return IFD_COMMUNICATION_ERROR;
    }
    return copyOut(*response, RxBuffer, *RxLength, RxLength);
}

PINPAD_EXPORT RESPONSECODE IFDHControl(DWORD Lun, DWORD dwControlCode, PUCHAR TxBuffer, DWORD TxLength,
                                       PUCHAR RxBuffer, DWORD RxLength, LPDWORD pdwBytesReturned) {
    pinpad::PadReader* reader = readerOf(Lun);
    if (!reader || !pdwBytesReturned) return IFD_COMMUNICATION_ERROR;
    *pdwBytesReturned = 0;
    cardsim::Bytes answer;
    // A null buffer gives an empty input whatever length came with it.
    const std::span<const std::uint8_t> input(TxBuffer, TxBuffer ? TxLength : 0);
    // Only a card that can't be reached becomes an error code. A cancelled, timed-out or refused
    // PIN entry counts as Answered, and its result travels in the answer bytes.
    switch (reader->control(dwControlCode, input, answer)) {
        case pinpad::PadReader::ControlEnd::Unsupported: return IFD_ERROR_NOT_SUPPORTED;
        case pinpad::PadReader::ControlEnd::CardUnreachable: return IFD_COMMUNICATION_ERROR;
        case pinpad::PadReader::ControlEnd::Answered: break;
    }
    return copyOut(answer, RxBuffer, RxLength, pdwBytesReturned);
}

PINPAD_EXPORT RESPONSECODE IFDHICCPresence(DWORD Lun) {
    pinpad::PadReader* reader = readerOf(Lun);
    if (!reader) return IFD_COMMUNICATION_ERROR;
    // This call does more than look: a card that connected is accepted here, so pcscd's regular
    // presence polling is what brings it into the slot.
    return reader->cardPresent() ? IFD_ICC_PRESENT : IFD_ICC_NOT_PRESENT;
}
