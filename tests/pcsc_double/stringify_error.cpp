// pcsc_stringify_error of the PC/SC test double: a short English text and
// the code for every status, so test failures read well.
#include <winscard.h>

#include <cstdio>

namespace {

struct StatusText {
    LONG status;
    const char* text;
};

// The search reads the whole table, so row order has no effect; if a status had two rows, the
// later text would win. A status without a row keeps the general text set before the loop.
constexpr StatusText kTexts[] = {
    {SCARD_S_SUCCESS, "Command successful."},
    {SCARD_F_INTERNAL_ERROR, "Internal error."},
    {SCARD_E_CANCELLED, "Command cancelled."},
    {SCARD_E_INVALID_HANDLE, "Invalid handle."},
    {SCARD_E_INVALID_PARAMETER, "Invalid parameter given."},
    {SCARD_E_INVALID_TARGET, "Invalid target given."},
    {SCARD_E_NO_MEMORY, "Not enough memory."},
    {SCARD_E_INSUFFICIENT_BUFFER, "Insufficient buffer."},
    {SCARD_E_UNKNOWN_READER, "Unknown reader specified."},
    {SCARD_E_TIMEOUT, "Command timeout."},
    {SCARD_E_SHARING_VIOLATION, "Sharing violation."},
    {SCARD_E_NO_SMARTCARD, "No smart card inserted."},
    {SCARD_E_UNKNOWN_CARD, "Unknown card."},
    {SCARD_E_PROTO_MISMATCH, "Card protocol mismatch."},
    {SCARD_E_NOT_READY, "Subsystem not ready."},
    {SCARD_E_INVALID_VALUE, "Invalid value given."},
    {SCARD_E_SYSTEM_CANCELLED, "System cancelled."},
    {SCARD_E_NOT_TRANSACTED, "Transaction failed."},
    {SCARD_E_READER_UNAVAILABLE, "Reader is unavailable."},
    {SCARD_E_NO_SERVICE, "Service not available."},
    {SCARD_E_NO_READERS_AVAILABLE, "Cannot find a smart card reader."},
    {SCARD_E_UNSUPPORTED_FEATURE, "Feature not supported."},
    {SCARD_W_UNRESPONSIVE_CARD, "Card is unresponsive."},
    {SCARD_W_UNPOWERED_CARD, "Card is unpowered."},
    {SCARD_W_RESET_CARD, "Card was reset."},
    {SCARD_W_REMOVED_CARD, "Card was removed."},
};

}  // namespace

extern "C" __attribute__((visibility("default"))) const char* pcsc_stringify_error(const LONG pcscError) {
    // Each thread has its own buffer, so the result needs no freeing and threads don't disturb
    // each other. The next call on the same thread overwrites it, so copy the text before asking
    // for a second one. The longest text here takes 32 characters plus 13 for the code and its
    // brackets, well within 96.
    thread_local char text[96];
    const char* meaning = "Unknown error.";
    for (const StatusText& entry : kTexts) {
        if (entry.status == pcscError) meaning = entry.text;
    }
    // LONG can be wider than 32 bits. The mask drops sign-extended upper bits, so
    // 0xFFFFFFFF8010000A prints as 0x8010000A.
    std::snprintf(text, sizeof text, "%s (0x%08lX)", meaning, static_cast<unsigned long>(pcscError) & 0xFFFFFFFFul);
    return text;
}
